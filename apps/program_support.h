#pragma once

// Pieces that the programs' main functions share: console and signal set-up,
// command-line checks, and the removal of a failed run's output files. What
// they print goes to `console`, standard output unless a program says
// otherwise.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace program {

// Exit statuses of the counting programs: 0 a clean run, 1 a usage, output or
// resource error, 2 a run on input that loaded only in part.
inline constexpr int kExitUsageOrOutput = 1;
inline constexpr int kExitPartialInput = 2;

// Lets a write to a closed standard output (a reader such as `head` that has
// quit) fail instead of ending the process: the run goes on, writes its files,
// and the console lines that cannot be written are dropped.
void ignoreBrokenPipe();

// True when the only argument asks for help ("-h" or "--help").
bool onlyArgumentAsksForHelp(int argc, char* argv[]);

// True when `text` is exactly one of `flags` (an option put where a positional
// argument belongs).
bool isOneOf(std::string_view text, std::initializer_list<std::string_view> flags);

// True when `text` has at least one decimal digit; a number written with no
// digit at all (an empty text, "abc") is a mistake, not a 0.
bool holdsDigit(std::string_view text);

// Prints "ERROR: <name> must be an integer" for the first of k_max, n_max and
// delta_t that holds no digit; true when all three hold one.
bool limitsHoldDigits(std::string_view kText, std::string_view nText, std::string_view deltaText,
                      std::ostream& console = std::cout);

// True, after printing "ERROR: options come after the five positional
// arguments", when one of argv[1] to argv[5] is exactly one of `flags`; the
// caller prints its usage after it. Needs argc > 5.
bool optionAmongPositionals(char* argv[], std::initializer_list<std::string_view> flags,
                            std::ostream& console = std::cout);

// A plain decimal number (digits only) of at most `maxDigits` digits and at
// least `least`; nothing for any other text.
std::optional<uint64_t> parseDecimal(std::string_view text, std::size_t maxDigits, uint64_t least);

// The value of -p: a positive number of at most 6 digits.
std::optional<unsigned> parseThreadCount(std::string_view text);

// Refusals of option values shared by the programs, for refuse().
inline constexpr std::string_view kBadThreadCount = "the number of threads must be a positive integer";
inline constexpr std::string_view kEmptyDelimiter = "the delimiter must not be empty";

// The value of -d: "tab" or backslash-t mean one tab, anything else is taken as written.
std::string delimiterFromOption(std::string value);

// Print "ERROR: " and `message` on a line of its own and return kExitUsageOrOutput.
int refuse(std::string_view message, std::ostream& console = std::cout);
// "ERROR: Unable to write file '<name>'" (or "open"); both return kExitUsageOrOutput.
int unableToWrite(const std::string& fileName, std::ostream& console = std::cout);
int unableToOpen(const std::string& fileName, std::ostream& console = std::cout);

// The lines of a run that could not be done, without a line end. `whatNeedsLess`
// names what the user can lower ("smaller limits").
std::string loadOutOfMemoryMessage(const std::string& input);
std::string countOutOfMemoryMessage(int32_t k_max, int32_t n_max, int64_t delta_t, std::string_view whatNeedsLess);
std::string unstartableThreadsMessage(unsigned threads, std::string_view reason);
std::string unstartableLoadingThreadsMessage(const std::string& input, unsigned threads, std::string_view reason);

// The output files of a run, removed when the run fails, so that an empty or
// partial file never looks like a result. Files are recorded as they are
// opened for writing; unless keep() was called, those that are regular files
// are removed when the record goes out of scope (declare it before the
// streams, so that they are closed first).
class OutputFiles {
 public:
  OutputFiles() = default;
  ~OutputFiles();
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  // A file this run has opened for writing (created or emptied).
  void add(const std::string& fileName) { names_.push_back(fileName); }
  // A file that a writer is about to open: recorded unless it exists and
  // cannot be written, in which case the open fails and leaves it alone.
  void addBeforeOpening(const std::string& fileName);
  // The run has produced its result (complete or with a reported partial input).
  void keep() { kept_ = true; }

 private:
  std::vector<std::string> names_;
  bool kept_ = false;
};

}  // namespace program
