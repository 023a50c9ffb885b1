#pragma once

// The checks of the three limits on the counting programs' command lines.

#include <iostream>
#include <ostream>
#include <string_view>

namespace run {

// True when `text` reads as an integer: blanks, an optional sign, then a
// digit (what follows the digits is not read, as atoi does).
bool readsAsInteger(std::string_view text);

// True when k_max and n_max read as integers of at least 1 and delta_t as
// one of at least 0; else prints why for the first that does not
// (limitNotAnInteger, limitNotPositive, windowNegative) and returns false.
bool limitsAreValid(std::string_view kText, std::string_view nText, std::string_view deltaText,
                    std::ostream& console = std::cout);

// True when one of k_max, n_max and delta_t is written as a negative number,
// which the option parser would take for an option.
bool negativeLimitAmong(char* argv[]);

}  // namespace run
