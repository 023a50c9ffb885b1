#pragma once

#include <string>

#include "counting/count_types.h"

// The console line (with its line feed) that tells why a count gave no
// tables, for every status but kComplete and kCancelled.
inline std::string countFailureMessage(evtmotif::CountStatus status) {
  if (status == evtmotif::CountStatus::kCountOverflow) {
    return "ERROR: a graphlet count passed 18446744073709551615, the largest count that can be held exactly; "
           "no counts were written\n";
  }
  return "ERROR: with these limits graphlets could have more than " + std::to_string(evtmotif::kMaxGraphletNodes) +
         " nodes; use a smaller k_max or n_max\n";
}
