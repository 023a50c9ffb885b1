#pragma once

// Estimated counts from a sample of blocks of roots. The roots are cut into
// blocks of consecutive unique roots (by the roots alone, so the blocks and
// the sample are the same on any number of threads); a block costlier than
// the mean is split into parts by its graphlets' first two events. Unit i (a
// block or a part) has probability pi_i = min(1, c cost_i^a), c chosen so
// that the expected kept cost is the asked fraction of the whole estimated
// cost: the costly bursts, where the variance lies, weigh more, and a unit of
// probability 1 is kept for sure and adds no variance.
//
// The other units are drawn in strata: laid out in unit order on a line, each
// as long as its probability, they are cut into strata of length 2, and each
// stratum draws two points in it independently; a point draws the unit it
// falls on. A unit is drawn pi_i times on average, so the Horvitz-Thompson
// sum of y_i / pi_i over the draws is unbiased, and the two draws of a
// stratum give the variance of their sum without bias: (t_a - t_b)^2 with
// t = y / pi. A fixed number of draws, spread evenly over time, has no
// error from the size of the sample, which keeping each unit on its own had.
// With this and the cost of chainCounts, SFHH (k 6, n 5, delta_t 20, blocks
// of one root, -e 0.003, 15 threads, 24 s) has a total's relative error of
// 0.7 %, where keeping each unit on its own by chains without the node limit
// had 2.1 %.
//
// Probabilities are rounded to classes 2^(-j/8), so that the sums over the
// draws of a class (and the products of the draws of a stratum by their pair
// of classes) are sums of integers, exact whatever the order in which threads
// finish their strata: the same seed gives the same numbers on any number of
// threads. Blocks kept for sure are counted together, by every thread, as one
// count of their roots; each stratum by one thread.
//
// Measured on primaryschool (k 4 to 6, n 4, delta_t 60) for the same work:
// blocks of 4 roots gave errors as small as any of 1 to 32 roots, and
// splitting the blocks above the mean cost into parts roughly halved the
// variance. With the strata, a = 1 gave smaller errors than a = 0.5 or 0.75
// for the same work on primaryschool (k 4, 5), workplace (k 7, n 6) and SFHH
// (k 6, n 5), and kept less work on workplace (0.041x of the exact count's
// time at -e 0.01 over 30 seeds, against 0.056x).

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "counting/engine/checked_add.h"
#include "counting/engine/merged_state_engine.h"
#include "counting/engine/root_cost.h"
#include "network/window.h"
#include "output/estimate_result.h"
#include "platform/thread_group.h"

namespace merged_state {

// Blocks of this many unique roots: more, smaller blocks make more
// independent units in the sample, but lose the merges of states from roots
// in different blocks and pay a block's start more often.
constexpr uint32_t kEstimateRootsPerBlock = 4;
// pi_i grows as cost_i to this power.
constexpr double kEstimateCostExponent = 1;

// A block whose estimated cost passes this many times the mean is split in
// parts of about that cost, at most SampleDesign::maxParts. States merge only
// when their first events agree, so parts lose no merges; each part grows
// the first two events of the block's graphlets again. Parts of half or a
// quarter of the mean cut the error further on dense contact data (SFHH k 6:
// relative se 3.9 % against 6.8 % at -e 0.001) but cost 1.5-2x more work on
// primaryschool, where blocks are cheap.
constexpr double kSplitAboveMeanCost = 1;
constexpr uint32_t kEstimateMaxParts = 64;

// A unit of the sample: part `part` of `parts` of the graphlets of a block.
struct SampleUnit {
  uint32_t block;
  uint32_t part;
  uint32_t parts;
};

struct SampleDesign {
  uint32_t rootsPerBlock = kEstimateRootsPerBlock;
  uint32_t maxParts = kEstimateMaxParts;  // 1: blocks are never split
  double costExponent = kEstimateCostExponent;
  int32_t costEvents = 0;  // chains of at most this many events judge a root's cost; 0: k_max
};

// The half width of a 95 % interval of the normal distribution, in standard errors.
constexpr double kInterval95 = 1.959963984540054;

// Inclusion probabilities are 2^(-class / kClassesPerOctave); class 0 is a block kept for sure.
constexpr uint32_t kClassesPerOctave = 8;
constexpr uint32_t kLastClass = 60 * kClassesPerOctave;

inline double classProbability(uint32_t probabilityClass) {
  return std::exp2(-static_cast<double>(probabilityClass) / kClassesPerOctave);
}

// Squares of counts below 2^64, summed exactly: a class's sum of squares is
// at most the square of its sum, which is checked to stay below 2^64.
__extension__ typedef unsigned __int128 SquareSum;

// A counter-based draw, uniform in [0, 1), for block `block` of a sample
// with seed `seed`: the same on every thread and in every order.
inline uint64_t mixBits(uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}
inline double blockDraw(uint64_t seed, uint64_t block) {
  return static_cast<double>(mixBits(mixBits(seed) ^ mixBits(~block)) >> 11) * 0x1.0p-53;
}

// The probability class of each block of estimated cost `costs[i]` (at least
// 1), pi_i = min(1, c costs[i]^exponent) with c such that the expected kept
// cost is `fraction` of the whole; a fraction of 1 or more keeps every block.
inline std::vector<uint32_t> probabilityClasses(const std::vector<double>& costs, double fraction, double exponent) {
  std::vector<uint32_t> classes(costs.size(), 0);
  if (!(fraction < 1) || costs.empty()) return classes;
  double total = 0;
  double least = costs.front();
  double most = costs.front();
  std::vector<double> logWeights(costs.size());
  for (std::size_t i = 0; i < costs.size(); ++i) {
    total += costs[i];
    least = std::min(least, costs[i]);
    most = std::max(most, costs[i]);
    logWeights[i] = exponent * std::log(costs[i]);
  }
  const double target = fraction * total;
  auto keptCost = [&](double logScale) {
    double kept = 0;
    for (std::size_t i = 0; i < costs.size(); ++i) kept += std::min(1.0, std::exp(logScale + logWeights[i])) * costs[i];
    return kept;
  };
  // At `low` every probability is below the fraction, at `high` all are 1.
  double low = std::log(fraction) - exponent * std::log(most) - 1;
  double high = -exponent * std::log(least);
  for (int step = 0; step < 100; ++step) {
    const double middle = (low + high) / 2;
    (keptCost(middle) < target ? low : high) = middle;
  }
  for (std::size_t i = 0; i < costs.size(); ++i) {
    const double log2Probability = (high + logWeights[i]) / std::log(2.0);
    if (log2Probability >= 0) continue;
    classes[i] = static_cast<uint32_t>(
        std::min<double>(kLastClass, std::max(1.0, std::round(-log2Probability * kClassesPerOctave))));
  }
  return classes;
}

// The sums over the sampled units of one code (or of all graphlets) from
// which its estimate and variance follow. They are sums of integers by
// probability class (and pair of classes), exact whatever the order in which
// threads add them, and turned into doubles in class order, so that the
// same seed gives the same numbers on any number of threads.
struct PairSums {
  SquareSum lower = 0;   // squared counts of the unit of the lower class (the first, when equal)
  SquareSum higher = 0;  // squared counts of the other
  SquareSum both = 0;    // products of the two units' counts
};
constexpr uint32_t kClasses = kLastClass + 1;
struct CodeSums {
  uint64_t seen = 0;  // graphlets counted, a unit drawn twice once
  std::vector<std::pair<uint32_t, uint64_t>> graphlets;  // by class, in no order, a unit drawn twice twice
  std::vector<std::pair<uint32_t, PairSums>> pairs;      // by lower class * kClasses + higher class
};

template <typename Value, typename Add>
void addByKey(std::vector<std::pair<uint32_t, Value>>& sums, uint32_t key, const Value& more, Add add) {
  auto at = std::find_if(sums.begin(), sums.end(), [&](const auto& entry) { return entry.first == key; });
  if (at == sums.end()) {
    sums.emplace_back(key, more);
  } else {
    add(at->second, more);
  }
}

inline void addGraphlets(CodeSums& sums, uint32_t probabilityClass, uint64_t graphlets, bool& overflowed) {
  addByKey(sums.graphlets, probabilityClass, graphlets,
           [&](uint64_t& total, uint64_t added) { addChecked(total, added, overflowed); });
}

inline void addPair(CodeSums& sums, uint32_t classes, const PairSums& more) {
  addByKey(sums.pairs, classes, more, [](PairSums& total, const PairSums& added) {
    total.lower += added.lower;
    total.higher += added.higher;
    total.both += added.both;
  });
}

inline void addSums(CodeSums& sums, const CodeSums& more, bool& overflowed) {
  addChecked(sums.seen, more.seen, overflowed);
  for (const auto& [probabilityClass, graphlets] : more.graphlets) addGraphlets(sums, probabilityClass, graphlets, overflowed);
  for (const auto& [classes, pair] : more.pairs) addPair(sums, classes, pair);
}

// The estimate, its estimated variance and the graphlets seen.
struct EstimateSums {
  double estimate = 0;
  double variance = 0;
  double seen = 0;
};

// Horvitz-Thompson: each class's graphlets over its probability. The
// variance: each stratum's two draws, with t = y / pi, add (t_a - t_b)^2.
inline EstimateSums estimateFromSums(CodeSums sums) {
  // Classes in order, so that the doubles add up the same way every time.
  std::sort(sums.graphlets.begin(), sums.graphlets.end());
  std::sort(sums.pairs.begin(), sums.pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  EstimateSums result;
  result.seen = static_cast<double>(sums.seen);
  for (const auto& [probabilityClass, graphlets] : sums.graphlets) {
    result.estimate += static_cast<double>(graphlets) / classProbability(probabilityClass);
  }
  for (const auto& [classes, pair] : sums.pairs) {
    const double lower = classProbability(classes / kClasses);
    const double higher = classProbability(classes % kClasses);
    const double squares = static_cast<double>(pair.lower) / (lower * lower) +
                           static_cast<double>(pair.higher) / (higher * higher) -
                           2 * static_cast<double>(pair.both) / (lower * higher);
    result.variance += squares;
  }
  // The sums of squares are exact; their difference may round below 0.
  result.variance = std::max(0.0, result.variance);
  return result;
}

// The estimated cost of each unique root: the number of chains of up to
// k_max events from it in which each event is a successor of the one before
// and that bring at most n_max - 2 nodes new to the root's two, a node
// counting as new unless it is in the event before. Chains count every
// graphlet and more (a node met two events back counts as new again), but
// they follow the graphlets where the costs lie, in the bursts, and the node
// limit tells the repeated contacts of a pair, which graphlets of few nodes
// grow from, from the many that lead to new nodes. Worked out from the last
// event back: chains of l events with m new nodes from an event are 1 plus,
// for each successor, those of l - 1 events with m or m - 1 from it. On SFHH
// (k 6, n 5) the sampled units' graphlets over this cost vary with a
// coefficient of 0.71, over the chains without the node limit with 1.74.
template <typename Source>
std::vector<double> chainCounts(const Source& index, int32_t k_max, int32_t n_max, int64_t delta_t) {
  const std::size_t roots = index.uniqueEventCount();
  const auto levels = static_cast<std::size_t>(rootCostLevels(k_max, INT32_MAX));
  std::vector<double> costs(roots, 1);
  if (levels == 0 || roots == 0) return costs;
  const std::size_t newNodes = std::min<std::size_t>(levels, static_cast<std::size_t>(std::max(0, n_max - 2)));
  const std::size_t width = levels * (newNodes + 1);
  // A root's successors lie within delta_t after it: the chains of the roots
  // that far ahead are kept, in a ring.
  std::size_t span = 1;
  for (std::size_t u = 0, ahead = 0; u < roots; ++u) {
    ahead = std::max(ahead, u + 1);
    while (ahead < roots && !window::pastWindow(index.timeOf(ahead), index.timeOf(u), delta_t)) ++ahead;
    span = std::max(span, ahead - u);
  }
  const std::size_t ring = std::bit_ceil(span + 1);
  // chains[(u % ring) * width + l * (newNodes + 1) + m]: chains of at most l + 1
  // events after u with at most m new nodes.
  std::vector<double> chains(ring * width);
  std::vector<typename Source::Successor> successors;
  typename Source::Scratch scratch = index.makeScratch();
  constexpr std::size_t slotsPerRoot = Source::kSlotsPerRoot;
  for (std::size_t u = roots; u-- > 0;) {
    successors.clear();
    index.successors(static_cast<uint32_t>(u * slotsPerRoot), successors, scratch);
    const auto [node1, node2] = index.rootNodes(u);
    double* own = chains.data() + (u & (ring - 1)) * width;
    std::fill(own, own + width, 1.0);
    for (const auto& next : successors) {
      const std::size_t later = next.slot / slotsPerRoot;
      if (later <= u || later - u >= ring) throw std::logic_error("a successor lies outside the time window");
      const double* theirs = chains.data() + (later & (ring - 1)) * width;
      const auto other = static_cast<uint32_t>(next.other);
      const std::size_t added = other != node1 && other != node2 ? 1 : 0;
      for (std::size_t m = added; m <= newNodes; ++m) {
        own[m] += 1;
        for (std::size_t l = 1; l < levels; ++l) own[l * (newNodes + 1) + m] += theirs[(l - 1) * (newNodes + 1) + m - added];
      }
    }
    costs[u] = own[width - 1];
  }
  return costs;
}

// Adds the squares and products of the two draws of a stratum, of classes
// `classA` and `classB`, with counts `a` and `b` by code id (in id order; id
// 0, the total, first; empty for a draw that found no unit), to `byCode`.
inline void addPairSums(std::unordered_map<uint32_t, CodeSums>& byCode,
                        const std::vector<std::pair<uint32_t, uint64_t>>& a,
                        const std::vector<std::pair<uint32_t, uint64_t>>& b, uint32_t classA, uint32_t classB) {
  const bool swapped = classB < classA;
  const uint32_t key = swapped ? classB * kClasses + classA : classA * kClasses + classB;
  auto add = [&](uint32_t id, uint64_t ya, uint64_t yb) {
    if (swapped) std::swap(ya, yb);
    addPair(byCode[id], key, PairSums{SquareSum{ya} * ya, SquareSum{yb} * yb, SquareSum{ya} * yb});
  };
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() || j < b.size()) {
    if (j == b.size() || (i < a.size() && a[i].first < b[j].first)) {
      add(a[i].first, a[i].second, 0);
      ++i;
    } else if (i == a.size() || b[j].first < a[i].first) {
      add(b[j].first, 0, b[j].second);
      ++j;
    } else {
      add(a[i].first, a[i].second, b[j].second);
      ++i;
      ++j;
    }
  }
}

// Estimates the counts of countWithSource from the sample of blocks that
// `seed` draws, of expected cost `fraction` (0 < fraction <= 1) of the whole,
// on `options.threads` threads. A request on `stop` ends it (status
// kCancelled). Orbits are not estimated.
template <typename Source>
evtmotif::EstimateResult estimateWithSource(const Source& index, const evtmotif::CountOptions& options, double fraction,
                                            uint64_t seed, const std::stop_token& stop,
                                            const SampleDesign& design = {}) {
  using evtmotif::CountStatus;
  evtmotif::EstimateResult result;
  result.fraction = fraction;
  result.seed = seed;
  evtmotif::CountOptions settings = options;
  settings.orbits = false;
  settings.binWidth = 0;
  const unsigned threads = std::max(1u, settings.threads);
  result.figures.threads = threads;
  const std::size_t roots = index.uniqueEventCount();
  result.roots = index.firstEventOf(roots);
  const uint64_t maxNodes = maxGraphletNodes(settings, index);
  if (maxNodes > evtmotif::kMaxGraphletNodes) {
    result.status = CountStatus::kTooManyNodes;
    return result;
  }
  const std::size_t rootsPerBlock = std::max<uint32_t>(1, design.rootsPerBlock);
  const std::size_t blocks = (roots + rootsPerBlock - 1) / rootsPerBlock;
  result.blocks = blocks;
  auto blockBegin = [&](std::size_t block) { return static_cast<uint32_t>(block * rootsPerBlock); };
  auto blockEnd = [&](std::size_t block) { return static_cast<uint32_t>(std::min(roots, (block + 1) * rootsPerBlock)); };

  // Each block's cost is summed in root order: the same on any number of threads.
  const std::vector<double> rootCosts =
      chainCounts(index, design.costEvents > 0 ? std::min(design.costEvents, settings.k_max) : settings.k_max,
                  settings.n_max, settings.delta_t);
  std::vector<double> costs(blocks, 0);
  for (std::size_t block = 0; block < blocks; ++block) {
    for (uint32_t u = blockBegin(block); u < blockEnd(block); ++u) costs[block] += rootCosts[u];
  }
  // A block far costlier than the mean is split into parts by its graphlets'
  // first two events (GraphletPart), each part a unit of the sample of its
  // own: a burst's graphlets spread over many successors of its roots, so its
  // parts vary far less than the whole burst would, and a share of it can be
  // kept where the whole could not.
  double totalCost = 0;
  for (const double cost : costs) totalCost += cost;
  const double meanCost = blocks > 0 ? totalCost / static_cast<double>(blocks) : 1;
  const bool splits = settings.k_max >= 3 && design.maxParts > 1;
  std::vector<SampleUnit> units;
  std::vector<double> unitCosts;
  for (std::size_t block = 0; block < blocks; ++block) {
    const double wanted = splits ? std::ceil(costs[block] / (kSplitAboveMeanCost * meanCost)) : 1;
    const auto parts = static_cast<uint32_t>(std::clamp<double>(wanted, 1, design.maxParts));
    for (uint32_t part = 0; part < parts; ++part) {
      units.push_back(SampleUnit{static_cast<uint32_t>(block), part, parts});
      unitCosts.push_back(costs[block] / parts);
    }
  }
  result.blocks = units.size();
  const std::vector<uint32_t> classes = probabilityClasses(unitCosts, fraction, design.costExponent);

  // The kept units: whole blocks kept for sure (the parts of a block share
  // its class) as ranges of roots, and the units that the strata draw.
  std::vector<std::pair<uint32_t, uint32_t>> sureRanges;
  std::vector<std::size_t> sampled;  // units not kept for sure, in order
  for (std::size_t unit = 0; unit < units.size(); ++unit) {
    const uint32_t block = units[unit].block;
    if (classes[unit] != 0) {
      sampled.push_back(unit);
    } else if (units[unit].part > 0) {
      continue;  // the block's range is there already
    } else if (!sureRanges.empty() && sureRanges.back().second == blockBegin(block)) {
      sureRanges.back().second = blockEnd(block);
    } else {
      sureRanges.emplace_back(blockBegin(block), blockEnd(block));
    }
  }
  // Each unit not kept for sure takes its probability's length on a line, in
  // unit order; each stratum, two of length, draws two points in it, and a
  // point draws the unit it falls on (none past the last unit).
  std::vector<double> lineEnd(sampled.size());
  double length = 0;
  for (std::size_t i = 0; i < sampled.size(); ++i) lineEnd[i] = length += classProbability(classes[sampled[i]]);
  constexpr std::size_t kNoUnit = SIZE_MAX;
  struct Stratum {
    std::size_t draws[2];  // in `sampled`, or kNoUnit
    bool firstDraws[2];    // whether no earlier draw drew the unit
    double cost;
  };
  std::vector<Stratum> strata(static_cast<std::size_t>(std::ceil(length / 2)));
  std::vector<bool> drawn(sampled.size(), false);
  for (std::size_t h = 0; h < strata.size(); ++h) {
    strata[h].cost = 0;
    for (std::size_t d = 0; d < 2; ++d) {
      const double point = 2 * (static_cast<double>(h) + blockDraw(seed, 2 * h + d));
      const auto at = static_cast<std::size_t>(std::upper_bound(lineEnd.begin(), lineEnd.end(), point) - lineEnd.begin());
      strata[h].draws[d] = at < sampled.size() ? at : kNoUnit;
      strata[h].firstDraws[d] = at < sampled.size() && !drawn[at];
      if (at >= sampled.size() || (d == 1 && at == strata[h].draws[0])) continue;
      strata[h].cost += unitCosts[sampled[at]];
      drawn[at] = true;
    }
  }
  std::stable_sort(strata.begin(), strata.end(), [](const Stratum& a, const Stratum& b) { return a.cost > b.cost; });
  std::size_t lastBlockCounted = SIZE_MAX;
  for (std::size_t unit = 0, i = 0; unit < units.size(); ++unit) {
    const bool isSampled = i < sampled.size() && sampled[i] == unit;
    if (isSampled && !drawn[i++]) continue;  // sampled, not drawn
    const uint32_t block = units[unit].block;
    ++result.blocksCounted;
    if (isSampled) ++result.sampledBlocksCounted;
    if (block != lastBlockCounted) {
      result.rootsCounted += index.firstEventOf(blockEnd(block)) - index.firstEventOf(blockBegin(block));
      lastBlockCounted = block;
    }
  }

  std::map<std::string, CodeSums> codeSums;
  CodeSums totalSums;
  bool overflowed = false;
  const evtmotif::CountResult sure = countUniqueRootRanges(index, settings, sureRanges, {}, stop);
  if (sure.status != CountStatus::kComplete) {
    result.status = sure.status;
    return result;
  }
  for (const evtmotif::GraphletCount& entry : sure.graphletCounts) {
    codeSums[entry.code].graphlets.emplace_back(0, entry.count);
    codeSums[entry.code].seen = entry.count;
    addChecked(totalSums.seen, entry.count, overflowed);
    addGraphlets(totalSums, 0, entry.count, overflowed);
  }
  result.figures.statesVisited = sure.figures.statesVisited;

  // Each stratum is counted by one thread, which adds its draws' counts and
  // their squares and products to its own sums by code id and class. Id 0,
  // never a code's, stands for all graphlets.
  struct ThreadSums {
    std::unique_ptr<BlockCounter<Source>> counter;
    std::unordered_map<uint32_t, CodeSums> byCode;
    uint64_t statesVisited = 0;
    bool overflowed = false;
  };
  const auto workers = static_cast<unsigned>(std::min<std::size_t>(threads, strata.size()));
  std::vector<ThreadSums> sums(workers);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> halt{false};
  auto work = [&](unsigned self) {
    ThreadSums& mine = sums[self];
    // Per draw: its unit's counts by code id, in id order, the total first.
    std::vector<std::pair<uint32_t, uint64_t>> drawCounts[2];
    try {
      mine.counter = std::make_unique<BlockCounter<Source>>(index, settings, static_cast<uint32_t>(maxNodes));
      BlockCounter<Source>& counter = *mine.counter;
      for (std::size_t taken = next.fetch_add(1); taken < strata.size() && !halt.load(); taken = next.fetch_add(1)) {
        const Stratum& stratum = strata[taken];
        uint32_t drawClasses[2] = {0, 0};
        for (std::size_t d = 0; d < 2; ++d) {
          std::vector<std::pair<uint32_t, uint64_t>>& counts = drawCounts[d];
          const std::size_t at = stratum.draws[d];
          if (at == kNoUnit) {
            counts.clear();
            continue;
          }
          drawClasses[d] = classes[sampled[at]];
          if (d == 1 && at == stratum.draws[0]) {
            counts = drawCounts[0];  // the same unit drawn twice is counted once
          } else {
            const SampleUnit& unit = units[sampled[at]];
            counter.setPart(unit.parts > 1 ? GraphletPart{.part = unit.part, .parts = unit.parts, .prefixEvents = 2}
                                           : GraphletPart{});
            if (!counter.countBlock(blockBegin(unit.block), blockEnd(unit.block), nullptr, stop)) {
              halt = true;
              return;
            }
            counts.assign(1, {0, 0});
            for (uint32_t id = 1; id < counter.codeCounts.size(); ++id) {
              const uint64_t y = counter.codeCounts[id];
              if (y == 0) continue;
              counts.emplace_back(id, y);
              addChecked(counts[0].second, y, mine.overflowed);
            }
            mine.overflowed |= counter.overflowed;
            mine.statesVisited += counter.statesVisited;
            clearTables(counter);
          }
          for (const auto& [id, y] : counts) {
            CodeSums& code = mine.byCode[id];
            addGraphlets(code, drawClasses[d], y, mine.overflowed);
            if (stratum.firstDraws[d]) addChecked(code.seen, y, mine.overflowed);
          }
        }
        // A draw that found no unit counts as 0, of the other draw's class.
        if (stratum.draws[0] == kNoUnit) drawClasses[0] = drawClasses[1];
        if (stratum.draws[1] == kNoUnit) drawClasses[1] = drawClasses[0];
        addPairSums(mine.byCode, drawCounts[0], drawCounts[1], drawClasses[0], drawClasses[1]);
      }
    } catch (...) {
      halt = true;
      throw;
    }
  };
  {
    ThreadGroup pool;
    try {
      for (unsigned t = 1; t < workers; ++t) pool.start(work, t);
    } catch (...) {
      halt = true;
      throw;
    }
    if (workers > 0) work(0);
    pool.join();
  }
  if (halt || stop.stop_requested()) {
    result.status = CountStatus::kCancelled;
    return result;
  }
  for (ThreadSums& mine : sums) {
    overflowed |= mine.overflowed;
    for (const auto& [id, entry] : mine.byCode) {
      addSums(id == 0 ? totalSums : codeSums[mine.counter->trie.text(id)], entry, overflowed);
    }
    result.figures.statesVisited += mine.statesVisited;
  }
  std::vector<std::unique_ptr<BlockCounter<Source>>> counters;
  for (ThreadSums& mine : sums) counters.push_back(std::move(mine.counter));
  releaseCounters(counters);
  if (overflowed || sure.status == CountStatus::kCountOverflow) {
    result.status = CountStatus::kCountOverflow;
    return result;
  }
  result.rows.reserve(codeSums.size());
  for (const auto& [code, entry] : codeSums) {
    const EstimateSums estimate = estimateFromSums(entry);
    const double se = std::sqrt(estimate.variance);
    result.rows.push_back(evtmotif::GraphletEstimate{code, estimate.estimate, se,
                                                     std::max(estimate.seen, estimate.estimate - kInterval95 * se),
                                                     estimate.estimate + kInterval95 * se});
  }
  const EstimateSums total = estimateFromSums(totalSums);
  result.totalEstimate = total.estimate;
  result.totalSe = std::sqrt(total.variance);
  result.totalRelativeSe = total.estimate > 0 ? result.totalSe / total.estimate : 0;
  return result;
}

}  // namespace merged_state
