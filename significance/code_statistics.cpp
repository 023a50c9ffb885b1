#include "significance/code_statistics.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace evtmotif {

namespace {

// The count of `code` in `counts` (0 if absent), advancing `cursor`; codes are
// asked for in byte order.
uint64_t takeCount(const std::vector<GraphletCount>& counts, std::size_t& cursor, std::string_view code) {
  while (cursor < counts.size() && std::string_view(counts[cursor].code) < code) ++cursor;
  if (cursor < counts.size() && counts[cursor].code == code) return counts[cursor++].count;
  return 0;
}

// The smallest code at or after the cursors, or nothing when every list is done.
const std::string* nextCode(const std::vector<GraphletCount>& observed, std::size_t observedCursor,
                            const std::vector<std::vector<GraphletCount>>& randomized,
                            const std::vector<std::size_t>& cursors) {
  const std::string* next = observedCursor < observed.size() ? &observed[observedCursor].code : nullptr;
  for (std::size_t r = 0; r < randomized.size(); ++r) {
    if (cursors[r] >= randomized[r].size()) continue;
    const std::string& candidate = randomized[r][cursors[r]].code;
    if (next == nullptr || candidate < *next) next = &candidate;
  }
  return next;
}

CodeStatistics statisticsOf(std::string code, uint64_t observed, const std::vector<uint64_t>& counts) {
  const auto runs = static_cast<double>(counts.size());
  // The mean is exact up to rounding while the sum fits 64 bits; past that,
  // doubles carry it.
  uint64_t exactSum = 0;
  bool exact = true;
  for (const uint64_t count : counts) {
    if (__builtin_add_overflow(exactSum, count, &exactSum)) exact = false;
  }
  double mean = 0;
  if (exact) {
    mean = static_cast<double>(exactSum / counts.size()) +
           static_cast<double>(exactSum % counts.size()) / runs;
  } else {
    for (const uint64_t count : counts) mean += static_cast<double>(count) / runs;
  }
  double squares = 0;
  std::size_t atLeast = 0;
  std::size_t atMost = 0;
  for (const uint64_t count : counts) {
    const double deviation = static_cast<double>(count) - mean;
    squares += deviation * deviation;
    atLeast += count >= observed ? 1 : 0;
    atMost += count <= observed ? 1 : 0;
  }
  const double sd = counts.size() > 1 ? std::sqrt(squares / (runs - 1)) : 0.0;
  std::optional<double> z;
  if (sd > 0) z = (static_cast<double>(observed) - mean) / sd;
  return CodeStatistics{std::move(code), observed, mean, sd, z, static_cast<double>(atLeast) / runs,
                        static_cast<double>(atMost) / runs};
}

}  // namespace

std::vector<CodeStatistics> codeStatistics(const std::vector<GraphletCount>& observed,
                                           const std::vector<std::vector<GraphletCount>>& randomized) {
  std::vector<CodeStatistics> statistics;
  if (randomized.empty()) return statistics;
  std::size_t observedCursor = 0;
  std::vector<std::size_t> cursors(randomized.size(), 0);
  std::vector<uint64_t> counts(randomized.size());
  while (const std::string* next = nextCode(observed, observedCursor, randomized, cursors)) {
    std::string code = *next;  // the cursors move on below
    const uint64_t observedCount = takeCount(observed, observedCursor, code);
    for (std::size_t r = 0; r < randomized.size(); ++r) counts[r] = takeCount(randomized[r], cursors[r], code);
    statistics.push_back(statisticsOf(std::move(code), observedCount, counts));
  }
  return statistics;
}

void writeSignificanceFile(const std::vector<CodeStatistics>& statistics, std::ostream& out) {
  out << "code\tobserved\tmean\tsd\tz\tp_ge\tp_le\n";
  std::string line;
  char field[400];  // %.6f of the largest double takes 316 characters
  const auto append = [&](double value) {
    // %.6f of a double is exact in the C library, so files match across machines.
    const int length = std::snprintf(field, sizeof field, "\t%.6f", value);
    line.append(field, static_cast<std::size_t>(length));
  };
  for (const CodeStatistics& entry : statistics) {
    line = entry.code;
    line += '\t';
    line += std::to_string(entry.observed);
    append(entry.mean);
    append(entry.sd);
    if (entry.z) {
      append(*entry.z);
    } else {
      line += '\t';
    }
    append(entry.fractionAtLeast);
    append(entry.fractionAtMost);
    line += '\n';
    out << line;
  }
}

}  // namespace evtmotif
