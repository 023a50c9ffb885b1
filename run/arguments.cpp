/*
 * Reads command-line values from text; the number parsers answer a bad one with an empty optional,
 * so the caller picks the message. They refuse a text with anything left over, such as "12x".
 * refuse() and fail() print and return the exit status, so a caller can do both in one return
 * statement. Apart from the signal setting of ignoreBrokenPipe, no state is kept between calls.
 */
#include "run/arguments.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <csignal>
#include <limits>
#include <utility>

#include "api/version.h"
#include "run/exit_status.h"
#include "run/messages.h"

namespace run {

void ignoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

bool onlyArgumentAsksForHelp(int argc, char* argv[]) { return argc == 2 && isOneOf(argv[1], {"-h", "--help"}); }

bool onlyArgumentAsksForVersion(int argc, char* argv[]) { return argc == 2 && std::string_view(argv[1]) == "--version"; }

int printVersion(std::string_view program, std::ostream& console) {
  console << program << ' ' << EVTMOTIF_VERSION << std::endl;
  return kExitClean;
}

bool isOneOf(std::string_view text, std::initializer_list<std::string_view> flags) {
  for (const std::string_view flag : flags) {
    if (text == flag) return true;
  }
  return false;
}

bool holdsDigit(std::string_view text) { return text.find_first_of("0123456789") != std::string_view::npos; }

bool optionAmongPositionals(char* argv[], std::initializer_list<std::string_view> flags, std::ostream& console) {
  for (int i = 1; i <= 5; ++i) {
    if (isOneOf(argv[i], flags)) {
      console << errorLine(kOptionsAmongPositionals) << '\n';
      return true;
    }
  }
  return false;
}

// The loop has no overflow test, so maxDigits has to guard the range: 19 digits stay below 2^64,
// 20 may not. Leading zeros count as digits, so "0000007" is refused at a maximum of 6.
std::optional<uint64_t> parseDecimal(std::string_view text, std::size_t maxDigits, uint64_t least) {
  if (text.empty() || text.size() > maxDigits) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value < least) return std::nullopt;
  return value;
}

std::optional<int32_t> parsePositiveLimit(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Tested after each digit, so the int64_t cannot overflow however long the text is.
    // "2147483647" passes and "2147483648" does not.
    if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return static_cast<int32_t>(value);
}

std::optional<unsigned> parseThreadCount(std::string_view text) {
  // Six digits give the same bound as kMaxThreads, so the two have to change together.
  const std::optional<uint64_t> threads = parseDecimal(text, 6, 1);
  if (!threads) return std::nullopt;
  return static_cast<unsigned>(*threads);
}

std::optional<double> parseEstimateFraction(std::string_view text) {
  double value = 0;
  // from_chars reads the C locale's form whatever the process's locale; it
  // takes no white space, no leading plus and no hexadecimal form here.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // from_chars stops at the first character it cannot use, so "0.5x" is caught by comparing end.
  // It also reads "inf" and "nan", which isfinite refuses.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
      !(value > 0 && value <= 1)) {
    return std::nullopt;
  }
  return value;
}

std::string delimiterFromOption(std::string value) {
  if (value == "tab" || value == "\\t") return "\t";
  return value;
}

bool namesOneFile(const std::string& first, const std::string& second) {
  if (first == second) return true;
  struct stat firstStatus {};
  struct stat secondStatus {};
  if (::stat(first.c_str(), &firstStatus) != 0 || ::stat(second.c_str(), &secondStatus) != 0) return false;
  // An inode number is unique only within its device, so both have to match.
  return firstStatus.st_dev == secondStatus.st_dev && firstStatus.st_ino == secondStatus.st_ino;
}

int refuse(std::string_view message, std::ostream& console) {
  console << errorLine(message) << '\n';
  return kExitUsageOrOutput;
}

int fail(const std::string& line, std::ostream& console) {
  console << line << std::endl;
  return kExitUsageOrOutput;
}

}  // namespace run
