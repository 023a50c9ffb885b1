#include "significance/code_statistics.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "output/decimal_field.h"

namespace evtmotif {

CodeStatisticsAccumulator::CodeStatisticsAccumulator(const std::vector<GraphletCount>& observed) {
  codes_.reserve(observed.size());
  for (const GraphletCount& entry : observed) codes_.emplace_back(entry.code, entry.count);
}

void CodeStatisticsAccumulator::addCount(CodeSums& sums, uint64_t count) {
  ++sums.counted;
  sums.sum += count;
  sums.sumOfSquares += UInt256(UInt128{count} * count);
  sums.atLeast += count >= sums.observed ? 1 : 0;
  sums.atMost += count <= sums.observed ? 1 : 0;
}

void CodeStatisticsAccumulator::add(const std::vector<GraphletCount>& randomized) {
  ++randomizations_;
  std::vector<CodeSums> fresh;  // codes met for the first time; the set of codes is small, so this is rare
  std::size_t at = 0;
  for (const GraphletCount& entry : randomized) {
    while (at < codes_.size() && codes_[at].code < entry.code) ++at;
    if (at < codes_.size() && codes_[at].code == entry.code) {
      addCount(codes_[at++], entry.count);
    } else {
      addCount(fresh.emplace_back(entry.code, 0), entry.count);
    }
  }
  insertCodes(fresh);
}

void CodeStatisticsAccumulator::merge(const CodeStatisticsAccumulator& other) {
  randomizations_ += other.randomizations_;
  std::vector<CodeSums> fresh;
  std::size_t at = 0;
  for (const CodeSums& theirs : other.codes_) {
    while (at < codes_.size() && codes_[at].code < theirs.code) ++at;
    if (at < codes_.size() && codes_[at].code == theirs.code) {
      CodeSums& ours = codes_[at++];
      ours.counted += theirs.counted;
      ours.atLeast += theirs.atLeast;
      ours.atMost += theirs.atMost;
      ours.sum += theirs.sum;
      ours.sumOfSquares += theirs.sumOfSquares;
    } else {
      fresh.push_back(theirs);  // not in the data, like every code this one lacks: observed 0 on both sides
    }
  }
  insertCodes(fresh);
}

void CodeStatisticsAccumulator::insertCodes(std::vector<CodeSums>& fresh) {
  if (fresh.empty()) return;
  std::vector<CodeSums> merged;
  merged.reserve(codes_.size() + fresh.size());
  std::merge(std::make_move_iterator(codes_.begin()), std::make_move_iterator(codes_.end()),
             std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()), std::back_inserter(merged),
             [](const CodeSums& a, const CodeSums& b) { return a.code < b.code; });
  codes_ = std::move(merged);
}

std::vector<CodeStatistics> CodeStatisticsAccumulator::statistics() const {
  std::vector<CodeStatistics> statistics;
  if (randomizations_ == 0) return statistics;
  const uint64_t runCount = randomizations_;
  const auto runs = static_cast<double>(runCount);
  for (const CodeSums& sums : codes_) {
    // A randomization without the code counted 0 there: at most any observed
    // count, and at least an observed 0.
    const uint64_t absent = runCount - sums.counted;
    const uint64_t atLeast = sums.atLeast + (sums.observed == 0 ? absent : 0);
    const uint64_t atMost = sums.atMost + absent;
    // sum / runs as its whole part (below 2^64, as no count passes it) plus
    // the fraction left: exact up to rounding.
    const double mean = static_cast<double>(static_cast<uint64_t>(sums.sum / runCount)) +
                        static_cast<double>(static_cast<uint64_t>(sums.sum % runCount)) / runs;
    double sd = 0;
    if (runCount > 1) {
      // The squared deviations from the exact mean add up to
      // (runs * sumOfSquares - sum^2) / runs, an integer expression that
      // stays exact in 256 bits; it is split like the mean.
      UInt256 spread = sums.sumOfSquares.times(runCount);
      spread -= UInt256::product(sums.sum, sums.sum);
      const uint64_t remainder = spread.divideBy(runCount);
      const double squares = spread.toDouble() + static_cast<double>(remainder) / runs;
      sd = std::sqrt(squares / (runs - 1));
    }
    std::optional<double> z;
    if (sd > 0) z = (static_cast<double>(sums.observed) - mean) / sd;
    statistics.push_back(CodeStatistics{sums.code, sums.observed, mean, sd, z, static_cast<double>(atLeast) / runs,
                                        static_cast<double>(atMost) / runs});
  }
  return statistics;
}

std::vector<CodeStatistics> codeStatistics(const std::vector<GraphletCount>& observed,
                                           const std::vector<std::vector<GraphletCount>>& randomized) {
  CodeStatisticsAccumulator accumulator(observed);
  for (const std::vector<GraphletCount>& counts : randomized) accumulator.add(counts);
  return accumulator.statistics();
}

void writeSignificanceFile(const std::vector<CodeStatistics>& statistics, std::ostream& out) {
  out << "code\tobserved\tmean\tsd\tz\tp_ge\tp_le\n";
  std::string line;
  for (const CodeStatistics& entry : statistics) {
    line = entry.code;
    line += '\t';
    line += std::to_string(entry.observed);
    appendDecimalField(line, entry.mean);
    appendDecimalField(line, entry.sd);
    if (entry.z) {
      appendDecimalField(line, *entry.z);
    } else {
      line += '\t';
    }
    appendDecimalField(line, entry.fractionAtLeast);
    appendDecimalField(line, entry.fractionAtMost);
    line += '\n';
    out << line;
  }
}

}  // namespace evtmotif
