/*
 * Turns raw file bytes into lines, tokens, fields and numbers. LineReader::refill pulls blocks
 * into one buffer, nextLine cuts views out of it, and TokenReader::nextToken cuts those views
 * again at white space. The views point into the buffer itself, which refill shifts or replaces,
 * so a caller that keeps text across calls must copy it. cutFields splits a line in place, and the
 * count it returns feeds formatProblem.
 */
#include "network/text_parsing.h"

#include <cstring>
#include <limits>
#include <sstream>

namespace text {

int64_t parseLongLong(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isCSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Accumulate the magnitude as unsigned so that INT64_MIN itself is exact.
  const uint64_t limit = negative ? static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1
                                  : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  uint64_t magnitude = 0;
  bool saturated = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const auto digit = static_cast<uint64_t>(text[i] - '0');
    // Tests magnitude * 10 + digit > limit without forming the product, which could wrap. With
    // limit 9223372036854775807 and magnitude 922337203685477580, a 7 still fits, but an 8 lowers
    // the quotient to 922337203685477579 and saturates.
    if (saturated || magnitude > (limit - digit) / 10) {
      // Has to stick: magnitude keeps its old value, so a later 0 could pass the test again and
      // give a wrong number.
      saturated = true;
      continue;
    }
    magnitude = magnitude * 10 + digit;
  }
  if (saturated) magnitude = limit;
  // Negated while unsigned, because 2^63 has no positive int64_t form.
  if (negative) return magnitude == 0 ? 0 : static_cast<int64_t>(0 - magnitude);
  return static_cast<int64_t>(magnitude);
}

int32_t parseInt(std::string_view text) {
  const int64_t value = parseLongLong(text);
  // Input beyond 64 bits arrives already saturated with its sign, so it clamps to the correct end
  // here too.
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

std::vector<std::string> splitItems(const std::string& text, char separator) {
  std::vector<std::string> items;
  std::istringstream stream(text);
  std::string item;
  while (std::getline(stream, item, separator)) items.push_back(item);
  return items;
}

LineReader::LineReader(const std::string& fileName) : source_(fileName) {
  if (source_.isOpen()) {
    // A source that did not open leaves the buffer null; nextLine returns before touching it.
    capacity_ = std::size_t{1} << 20;
    buffer_.reset(new char[capacity_]);  // not zeroed: only bytes that fread filled are read
  }
}

LineReader::~LineReader() = default;

bool LineReader::refill() {
  if (eof_) return false;
  // Keep the unfinished line at the front; grow the buffer when a single line fills it.
  const std::size_t pending = end_ - begin_;
  // Equality implies begin_ is 0, so there is no room to gain by shifting.
  if (pending == capacity_) {
    std::unique_ptr<char[]> bigger(new char[capacity_ * 2]);
    std::memcpy(bigger.get(), buffer_.get() + begin_, pending);
    buffer_ = std::move(bigger);
    capacity_ *= 2;
  } else if (begin_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, pending);
  }
  begin_ = 0;
  end_ = pending;
  // The steps above leave at least one free byte, so a result of 0 cannot come from a full buffer.
  const std::size_t got = source_.read(buffer_.get() + end_, capacity_ - end_);
  if (got == 0) eof_ = true;
  end_ += got;
  return got > 0;
}

std::size_t cutFields(std::string_view& line, std::string_view delimiter, std::string_view& first,
                      std::string_view& second) {
  if (delimiter.empty()) return 0;
  std::size_t count = 0;
  for (;;) {
    const std::size_t at = delimiter.size() == 1 ? line.find(delimiter[0]) : line.find(delimiter);
    if (at == std::string_view::npos) return count;
    // With a tab as delimiter, "a\tb\tc" gives first "a", second "b", line "c" and returns 2.
    // Without a match, first and second keep their former values.
    if (count == 0) first = line.substr(0, at);
    if (count == 1) second = line.substr(0, at);
    line.remove_prefix(at + delimiter.size());
    ++count;
  }
}

std::string formatProblem(const std::string& fileName, std::size_t lineNumber, std::string_view delimiter,
                          int expectedFields, std::string_view line, std::size_t delimitersFound) {
  std::string problem = "file '";
  problem.append(fileName).append("', line ").append(std::to_string(lineNumber)).append(": ");
  if (line.empty()) {
    return problem.append("the line is empty, expected ").append(std::to_string(expectedFields)).append(" fields");
  }
  problem.append("expected ").append(std::to_string(expectedFields)).append(" fields separated by ");
  if (delimiter == "\t") {
    problem.append("a tab");
  } else {
    problem.append("'").append(delimiter).append("'");
  }
  // One delimiter separates two fields, hence the plus one.
  return problem.append(", found ").append(std::to_string(delimitersFound + 1));
}

bool LineReader::nextLine(std::string_view& line) {
  if (!source_.isOpen()) return false;
  if (atStart_) {
    atStart_ = false;
    // The mark may only be seen once the first bytes are in.
    while (end_ - begin_ < kByteOrderMark.size() && refill()) {
    }
    if (std::string_view(buffer_.get() + begin_, end_ - begin_).starts_with(kByteOrderMark)) {
      begin_ += kByteOrderMark.size();
    }
  }
  std::size_t searchFrom = begin_;
  for (;;) {
    const void* found = std::memchr(buffer_.get() + searchFrom, '\n', end_ - searchFrom);
    if (found != nullptr) {
      const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.get());
      line = std::string_view(buffer_.get() + begin_, at - begin_);
      begin_ = at + 1;
      return true;
    }
    // Kept as a distance, since refill moves begin_ to 0. With begin_ 900 and end_ 1000, the
    // search resumes at 100, and a long line is not scanned again from its start.
    const std::size_t scanned = end_ - begin_;
    if (!refill()) {
      // A line cut by damage to a compressed file is not handed out.
      if (begin_ == end_ || source_.damaged()) return false;
      line = std::string_view(buffer_.get() + begin_, end_ - begin_);
      // Consumes the tail, so the next call finds nothing pending and returns false.
      begin_ = end_;
      return true;
    }
    searchFrom = begin_ + scanned;
  }
}

// Fetches a line only once rest_ holds nothing but white space, so blank lines are passed over by
// the loop.
bool TokenReader::nextToken(std::string_view& token) {
  for (;;) {
    std::size_t i = 0;
    while (i < rest_.size() && isCSpace(rest_[i])) ++i;
    if (i < rest_.size()) {
      std::size_t j = i;
      while (j < rest_.size() && !isCSpace(rest_[j])) ++j;
      token = rest_.substr(i, j - i);
      rest_ = rest_.substr(j);
      return true;
    }
    if (!lines_.nextLine(rest_)) return false;
  }
}

}  // namespace text
