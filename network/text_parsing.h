#pragma once

// Number parsing with the C library's prefix rules, and a block-wise line reader.
// Shared by the loaders of both programs.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "network/byte_source.h"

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
std::size_t cutFields(std::string_view& line, std::string_view delimiter, std::string_view& first,
                      std::string_view& second);

// Where and why a line is malformed, for the line that follows "ERROR:
// Incorrect file format": "file 'net.csv', line 1: expected 3 fields
// separated by a tab, found 1". `delimitersFound` is what cutFields returned.
std::string formatProblem(const std::string& fileName, std::size_t lineNumber, std::string_view delimiter,
                          int expectedFields, std::string_view line, std::size_t delimitersFound);

// Cuts `text` at every `separator` the way repeated std::getline does: empty
// items are kept, a trailing separator adds none, an empty text gives none.
std::vector<std::string> splitItems(const std::string& text, char separator);

// True for the bytes isspace() accepts in the C locale.
inline bool isCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The UTF-8 byte order mark that some editors put at the start of a file.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Drops a leading byte order mark from the first line of a file, so that it
// does not become part of the first label or key.
inline void skipByteOrderMark(std::string& firstLine) {
  if (firstLine.starts_with(kByteOrderMark)) firstLine.erase(0, kByteOrderMark.size());
}

// The same for text in memory.
inline void skipByteOrderMark(std::string_view& text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
}

// Drops the carriage return of a CR LF line end.
inline void stripCarriageReturn(std::string_view& line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
}

// True when `fileName` opens for reading as a file: a directory opens but
// holds no lines, and is refused like a missing file.
inline bool isReadableFile(const std::string& fileName) {
  std::error_code ignored;
  if (std::filesystem::is_directory(fileName, ignored)) return false;
  std::FILE* file = std::fopen(fileName.c_str(), "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

// Reads a file in large blocks and hands out its lines without their line
// feed, the way std::getline would: a final line without a line feed is a
// line, a final line feed does not start an empty one. A byte order mark at
// the start of the file is skipped. A directory does not open. A gzip file is
// read decompressed.
class LineReader {
 public:
  explicit LineReader(const std::string& fileName);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  bool isOpen() const { return source_.isOpen(); }
  // Sets `line` to the next line; the view lives until the next call.
  bool nextLine(std::string_view& line);
  // True when a compressed file turned out damaged: the lines handed out are
  // those before the damage, and the cut last line was held back.
  bool damaged() const { return source_.damaged(); }

 private:
  bool refill();

  ByteSource source_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;  // first unread byte
  std::size_t end_ = 0;    // one past the last valid byte
  bool eof_ = false;
  bool atStart_ = true;  // no line handed out yet: a byte order mark may follow
};

// Hands out the white-space-separated tokens of a file, across line breaks.
class TokenReader {
 public:
  explicit TokenReader(const std::string& fileName) : lines_(fileName) {}
  bool isOpen() const { return lines_.isOpen(); }
  bool damaged() const { return lines_.damaged(); }
  // Sets `token` to the next token; the view lives only until the next call.
  bool nextToken(std::string_view& token);

 private:
  LineReader lines_;
  std::string_view rest_;
};

}  // namespace text
