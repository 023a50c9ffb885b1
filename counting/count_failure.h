#pragma once

#include <string>

#include "counting/count_types.h"

// Why a count gave no tables, for kCountOverflow and kTooManyNodes, as one
// "ERROR: ..." text without a line end.
inline std::string countFailureMessage(evtmotif::CountStatus status) {
  if (status == evtmotif::CountStatus::kCountOverflow) {
    return "ERROR: a graphlet count passed 18446744073709551615, the largest count that can be held exactly";
  }
  return "ERROR: with these limits graphlets could have more than " + std::to_string(evtmotif::kMaxGraphletNodes) +
         " nodes; use a smaller k_max or n_max";
}

// The programs' console line for it, with its line feed.
inline std::string countFailureLine(evtmotif::CountStatus status) {
  return countFailureMessage(status) +
         (status == evtmotif::CountStatus::kCountOverflow ? "; no counts were written\n" : "\n");
}
