#pragma once

// Number parsing with the C library's prefix rules, and a block-wise line reader.
// Shared by the loaders of both programs.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// Reads a base-10 integer the way strtoll does: leading white space skipped, an
// optional sign, the digits that follow; the rest is ignored; no digits give 0;
// values beyond the 64-bit range saturate.
int64_t parseLongLong(std::string_view text);

// Like parseLongLong, saturated to the 32-bit range (strtol/atoi held in an int).
int32_t parseInt(std::string_view text);

// Cuts fields off the front of `line` at each occurrence of `delimiter`,
// keeping the first two in `first` and `second`; returns how many were cut.
// `line` is left holding the rest. An empty delimiter cuts nothing, so such a
// line never splits.
int cutFields(std::string_view& line, std::string_view delimiter, std::string_view& first, std::string_view& second);

// Cuts `text` at every `separator` the way repeated std::getline does: empty
// items are kept, a trailing separator adds none, an empty text gives none.
std::vector<std::string> splitItems(const std::string& text, char separator);

// True for the bytes isspace() accepts in the C locale.
inline bool isCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads a file in large blocks and hands out its lines without their line
// feed, the way std::getline would: a final line without a line feed is a
// line, a final line feed does not start an empty one.
class LineReader {
 public:
  explicit LineReader(const std::string& fileName);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  bool isOpen() const { return file_ != nullptr; }
  // Sets `line` to the next line; the view lives until the next call.
  bool nextLine(std::string_view& line);

 private:
  bool refill();

  std::FILE* file_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;  // first unread byte
  std::size_t end_ = 0;    // one past the last valid byte
  bool eof_ = false;
};

// Hands out the white-space-separated tokens of a file, across line breaks.
class TokenReader {
 public:
  explicit TokenReader(const std::string& fileName) : lines_(fileName) {}
  bool isOpen() const { return lines_.isOpen(); }
  // Sets `token` to the next token; the view lives only until the next call.
  bool nextToken(std::string_view& token);

 private:
  LineReader lines_;
  std::string_view rest_;
};

}  // namespace text
