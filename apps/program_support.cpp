/*
 * Checks command-line words, builds the programs' error lines and removes the output files of a
 * run that did not succeed. The checks report through their return value, and those that print
 * take the stream to print on, so a caller decides whether to go on. OutputFiles works by scope:
 * names are collected as files are opened, and its destructor removes them unless keep() came
 * first.
 */
#include "apps/program_support.h"

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <utility>

namespace program {

void ignoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

bool onlyArgumentAsksForHelp(int argc, char* argv[]) {
  return argc == 2 && isOneOf(argv[1], {"-h", "--help"});
}

bool isOneOf(std::string_view text, std::initializer_list<std::string_view> flags) {
  for (const std::string_view flag : flags) {
    if (text == flag) return true;
  }
  return false;
}

bool holdsDigit(std::string_view text) {
  return text.find_first_of("0123456789") != std::string_view::npos;
}

// The texts are tested in the order k_max, n_max, delta_t, and the first one without a digit ends
// the check, so at most one error is printed.
bool limitsHoldDigits(std::string_view kText, std::string_view nText, std::string_view deltaText,
                      std::ostream& console) {
  for (const auto& [name, value] : {std::pair{"k_max", kText}, {"n_max", nText}, {"delta_t", deltaText}}) {
    if (!holdsDigit(value)) {
      console << "ERROR: " << name << " must be an integer" << std::endl;
      return false;
    }
  }
  return true;
}

bool optionAmongPositionals(char* argv[], std::initializer_list<std::string_view> flags, std::ostream& console) {
  for (int i = 1; i <= 5; ++i) {
    if (isOneOf(argv[i], flags)) {
      console << "ERROR: options come after the five positional arguments\n";
      return true;
    }
  }
  return false;
}

// The length test comes before the arithmetic: with `maxDigits` up to 19 the value cannot overflow
// 64 bits. Leading zeros count as digits, so with a limit of 6 "000012" gives 12 and "0000012"
// gives nothing.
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

std::optional<unsigned> parseThreadCount(std::string_view text) {
  const std::optional<uint64_t> threads = parseDecimal(text, 6, 1);
  if (!threads) return std::nullopt;
  // Six digits reach at most 999999, so the narrowing loses nothing.
  return static_cast<unsigned>(*threads);
}

std::string delimiterFromOption(std::string value) {
  if (value == "tab" || value == "\\t") return "\t";
  return value;
}

int refuse(std::string_view message, std::ostream& console) {
  console << "ERROR: " << message << '\n';
  return kExitUsageOrOutput;
}

int unableToWrite(const std::string& fileName, std::ostream& console) {
  console << "ERROR: Unable to write file '" << fileName << "'" << std::endl;
  return kExitUsageOrOutput;
}

int unableToOpen(const std::string& fileName, std::ostream& console) {
  console << "ERROR: Unable to open file '" << fileName << "'" << std::endl;
  return kExitUsageOrOutput;
}

std::string loadOutOfMemoryMessage(const std::string& input) {
  return "ERROR: not enough memory to load '" + input + "'";
}

std::string countOutOfMemoryMessage(int32_t k_max, int32_t n_max, int64_t delta_t, std::string_view whatNeedsLess) {
  return "ERROR: not enough memory to count graphlets with k_max=" + std::to_string(k_max) +
         ", n_max=" + std::to_string(n_max) + " and delta_t=" + std::to_string(delta_t) + "; " +
         std::string(whatNeedsLess) + " need less; no counts were written";
}

std::string unstartableLoadingThreadsMessage(const std::string& input, unsigned threads, std::string_view reason) {
  return "ERROR: unable to start " + std::to_string(threads) + " threads to load '" + input + "' (" +
         std::string(reason) + "); use a smaller -p";
}

std::string unstartableThreadsMessage(unsigned threads, std::string_view reason) {
  return "ERROR: unable to start " + std::to_string(threads) + " counting threads (" + std::string(reason) +
         "); use a smaller -p; no counts were written";
}

void OutputFiles::addBeforeOpening(const std::string& fileName) {
  std::error_code ignored;
  // A missing file passes this test and is recorded, since the writer would create it. An existing
  // file without write permission is left out, so a failed run does not delete a file it could not
  // have changed.
  if (std::filesystem::exists(fileName, ignored) && ::access(fileName.c_str(), W_OK) != 0) return;
  add(fileName);
}

OutputFiles::~OutputFiles() {
  if (kept_) return;
  for (const std::string& name : names_) {
    // The overloads that take an error code do not throw on a file system error, which matters in
    // a destructor; a file that cannot be removed simply stays.
    std::error_code ignored;
    // Never a directory or a device that stood where an output was meant to go.
    if (std::filesystem::is_regular_file(name, ignored)) std::filesystem::remove(name, ignored);
  }
}

}  // namespace program
