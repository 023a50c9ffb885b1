#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "counting/count_types.h"
#include "significance/uint256.h"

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

// The counts of randomized networks gathered as each one is counted: per
// code, exact integer sums of the counts and of their squares, and how many
// counts lie at or above and at or below the observed one. Memory grows with
// the codes seen, not with the randomizations; as the sums are exact, the
// figures do not depend on the order in which counts are added or
// accumulators merged. Fewer than 2^64 randomizations in all.
class CodeStatisticsAccumulator {
 public:
  // `observed`: the data's counts, in byte order of the code.
  explicit CodeStatisticsAccumulator(const std::vector<GraphletCount>& observed);

  // One randomization's counts, in byte order of the code; a code missing
  // from them counts 0 there.
  void add(const std::vector<GraphletCount>& randomized);
  // Takes in what `other`, made from the same observed counts, has gathered.
  void merge(const CodeStatisticsAccumulator& other);

  uint64_t randomizations() const { return randomizations_; }

  // One entry per code counted in the data or in any randomization, in byte
  // order of the code; none before the first randomization.
  std::vector<CodeStatistics> statistics() const;

 private:
  struct CodeSums {
    CodeSums(std::string code, uint64_t observed) : code(std::move(code)), observed(observed) {}

    std::string code;
    uint64_t observed;
    uint64_t counted = 0;  // randomizations that counted the code
    uint64_t atLeast = 0;  // of those, with a count >= observed
    uint64_t atMost = 0;   // of those, with a count <= observed
    UInt128 sum = 0;       // below 2^128: fewer than 2^64 counts below 2^64
    UInt256 sumOfSquares;
  };

  static void addCount(CodeSums& sums, uint64_t count);
  // Merges `fresh` (byte order, no code of codes_) into codes_.
  void insertCodes(std::vector<CodeSums>& fresh);

  std::vector<CodeSums> codes_;  // byte order of the code
  uint64_t randomizations_ = 0;
};

// The statistics of `randomized` against `observed` (each list in byte order
// of the code), as an accumulator gathers them.
std::vector<CodeStatistics> codeStatistics(const std::vector<GraphletCount>& observed,
                                           const std::vector<std::vector<GraphletCount>>& randomized);

// The significance file: a header line, then one tab-separated line per code.
void writeSignificanceFile(const std::vector<CodeStatistics>& statistics, std::ostream& out);

}  // namespace evtmotif
