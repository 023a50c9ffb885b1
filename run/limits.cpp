/*
 * Tests the three limits first as text, then as numbers, so that the message printed is about the
 * first failure found.
 */
#include "run/limits.h"

#include <utility>

#include "network/text_parsing.h"
#include "run/messages.h"

namespace run {

bool readsAsInteger(std::string_view text) {
  std::size_t at = text.find_first_not_of(" \t\n\v\f\r");
  if (at == std::string_view::npos) return false;
  // At most one sign is skipped: "-5" and "+5x" pass, while "--5" and a lone "-" fail.
  if (text[at] == '+' || text[at] == '-') ++at;
  return at < text.size() && text[at] >= '0' && text[at] <= '9';
}

bool limitsAreValid(std::string_view kText, std::string_view nText, std::string_view deltaText,
                    std::ostream& console) {
  for (const auto& [name, value] : {std::pair{"k_max", kText}, {"n_max", nText}, {"delta_t", deltaText}}) {
    if (!readsAsInteger(value)) {
      console << limitNotAnInteger(name) << std::endl;
      return false;
    }
  }
  for (const auto& [name, value] : {std::pair{"k_max", kText}, {"n_max", nText}}) {
    // The loop above has already refused text without a leading number, so only the range is left
    // to check.
    if (text::parseInt(value) < 1) {
      console << limitNotPositive(name, value) << std::endl;
      return false;
    }
  }
  if (text::parseLongLong(deltaText) < 0) {
    console << windowNegative(deltaText) << std::endl;
    return false;
  }
  return true;
}

bool negativeLimitAmong(char* argv[]) {
  // argv must hold at least five entries, as entries 2 to 4 are read unchecked.
  for (int i = 2; i <= 4; ++i) {
    // The digit test keeps an option such as -p from counting as a negative limit.
    if (argv[i][0] == '-' && readsAsInteger(argv[i])) return true;
  }
  return false;
}

}  // namespace run
