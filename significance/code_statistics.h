#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "counting/count_types.h"

namespace evtmotif {

// How one code's count in the data compares with its counts in R randomized networks.
struct CodeStatistics {
  std::string code;
  uint64_t observed;
  double mean;               // over the randomizations
  double sd;                 // sample standard deviation (divisor R - 1); 0 when R is 1
  std::optional<double> z;   // (observed - mean) / sd; none when sd is 0
  double fractionAtLeast;    // of randomizations with a count >= observed
  double fractionAtMost;     // of randomizations with a count <= observed

  friend bool operator==(const CodeStatistics&, const CodeStatistics&) = default;
};

// One entry per code counted in the data or in any randomization, in byte
// order of the code; a code missing from a count counts 0 there. Every list
// is in byte order of the code. Sums run in randomization order, so the
// figures do not depend on the order in which the counts were made.
std::vector<CodeStatistics> codeStatistics(const std::vector<GraphletCount>& observed,
                                           const std::vector<std::vector<GraphletCount>>& randomized);

// The significance file: a header line, then one tab-separated line per code.
void writeSignificanceFile(const std::vector<CodeStatistics>& statistics, std::ostream& out);

}  // namespace evtmotif
