#pragma once

// The command-line values every program reads the same way, and the checks
// made before anything is loaded. What they print goes to `console`.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace run {

// Lets a write to a closed standard output (a reader such as `head` that has
// quit) fail instead of ending the process: the run goes on, writes its files,
// and the console lines that cannot be written are dropped.
void ignoreBrokenPipe();

// True when the only argument asks for help ("-h" or "--help").
bool onlyArgumentAsksForHelp(int argc, char* argv[]);

// True when the only argument is "--version".
bool onlyArgumentAsksForVersion(int argc, char* argv[]);

// Prints "<program> <version>" (the name of the program's file, and
// EVTMOTIF_VERSION) on a line of its own, flushed; returns kExitClean.
int printVersion(std::string_view program, std::ostream& console = std::cout);

// True when `text` is exactly one of `flags` (an option put where a positional
// argument belongs).
bool isOneOf(std::string_view text, std::initializer_list<std::string_view> flags);

// True when `text` has at least one decimal digit; a number written with no
// digit at all (an empty text, "abc") is a mistake, not a 0.
bool holdsDigit(std::string_view text);

// True, after printing kOptionsAmongPositionals, when one of argv[1] to
// argv[5] is exactly one of `flags`; the caller prints its usage after it.
// Needs argc > 5.
bool optionAmongPositionals(char* argv[], std::initializer_list<std::string_view> flags,
                            std::ostream& console = std::cout);

// True when `first` and `second` name one file: the same path, or paths that
// lead to the same device and inode (symbolic links followed, hard links
// alike). A path that names nothing is only the same as itself.
bool namesOneFile(const std::string& first, const std::string& second);

// A plain decimal number (digits only) of at most `maxDigits` digits and at
// least `least`; nothing for any other text.
std::optional<uint64_t> parseDecimal(std::string_view text, std::size_t maxDigits, uint64_t least);

// A limit of the catalog: digits only, 1 to 2^31 - 1.
std::optional<int32_t> parsePositiveLimit(std::string_view text);

// The most threads a count may be asked for (-p, threads= in Python): six digits.
inline constexpr unsigned kMaxThreads = 999'999;
// The value of -p: a whole number from 1 to kMaxThreads.
std::optional<unsigned> parseThreadCount(std::string_view text);

// The value of -e: a plain decimal number (digits with at most one point, or
// a number in exponent form) above 0 and at most 1; nothing for any other text.
std::optional<double> parseEstimateFraction(std::string_view text);

// The value of -d (and delimiter= in Python): "tab" or backslash-t mean one
// tab, anything else is taken as written.
std::string delimiterFromOption(std::string value);

// Prints errorLine(message) on a line of its own; returns kExitUsageOrOutput.
int refuse(std::string_view message, std::ostream& console = std::cout);
// Prints `line` ("ERROR: ...") and a line feed, flushed; returns kExitUsageOrOutput.
int fail(const std::string& line, std::ostream& console = std::cout);

}  // namespace run
