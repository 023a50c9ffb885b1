#pragma once

// Estimated counts from a sample of blocks of roots. The roots are cut into
// blocks of consecutive unique roots (by the roots alone, so the blocks and
// the sample are the same on any number of threads); a block costlier than
// the mean is split into parts by its graphlets' first two events. Unit i (a
// block or a part) is kept independently with probability
// pi_i = min(1, c cost_i^a), c chosen so that the expected kept cost is the
// asked fraction of the whole estimated cost: the costly bursts, where the
// variance lies, are kept more often, and a unit kept for sure adds no
// variance. Each code's estimate is the Horvitz-Thompson sum over kept units
// of y_i / pi_i, and its variance is estimated without bias by the sum of
// (1 - pi_i) y_i^2 / pi_i^2.
//
// Probabilities are rounded to classes 2^(-j/8), so that the sums over the
// units of a class are sums of integers, exact whatever the order in which
// threads finish their units: the same seed gives the same numbers on any
// number of threads. Blocks kept for sure are counted together, by every
// thread, as one count of their roots; the other units each by one thread.
//
// Measured on primaryschool (k 4 to 6, n 4, delta_t 60) for the same work:
// blocks of 4 roots and a = 0.5 gave errors as small as any of 1 to 32 roots
// and a from 0.15 to 1; splitting the blocks above the mean cost into parts
// roughly halved the variance.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "counting/engine/checked_add.h"
#include "counting/engine/merged_state_engine.h"
#include "counting/engine/root_cost.h"
#include "output/estimate_result.h"
#include "platform/thread_group.h"

namespace merged_state {

// Blocks of this many unique roots: more, smaller blocks make more
// independent units in the sample, but lose the merges of states from roots
// in different blocks and pay a block's start more often.
constexpr uint32_t kEstimateRootsPerBlock = 4;
// pi_i grows as cost_i to this power.
constexpr double kEstimateCostExponent = 0.5;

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

// Graphlets of one code (or of all) in the kept blocks of one probability class.
struct ClassSums {
  uint64_t graphlets = 0;
  SquareSum squares = 0;  // of the blocks' counts
};

// One code's sums, by class (in no order; few classes per code).
using CodeClassSums = std::vector<std::pair<uint32_t, ClassSums>>;

inline void addSums(CodeClassSums& sums, uint32_t probabilityClass, const ClassSums& more, bool& overflowed) {
  auto at = std::find_if(sums.begin(), sums.end(), [&](const auto& entry) { return entry.first == probabilityClass; });
  if (at == sums.end()) {
    sums.emplace_back(probabilityClass, more);
    return;
  }
  addChecked(at->second.graphlets, more.graphlets, overflowed);
  at->second.squares += more.squares;
}

// The estimate, its estimated variance and the graphlets seen, over the classes' sums.
struct EstimateSums {
  double estimate = 0;
  double variance = 0;
  double seen = 0;
};
inline EstimateSums estimateFromSums(CodeClassSums sums) {
  // Classes in order, so that the doubles add up the same way every time.
  std::sort(sums.begin(), sums.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  EstimateSums result;
  for (const auto& [probabilityClass, classSums] : sums) {
    const double probability = classProbability(probabilityClass);
    const auto graphlets = static_cast<double>(classSums.graphlets);
    result.seen += graphlets;
    result.estimate += graphlets / probability;
    result.variance += (1 - probability) / (probability * probability) * static_cast<double>(classSums.squares);
  }
  return result;
}

// The estimated cost of each unique root: the number of chains of up to
// k_max events from it in which each event is a successor of the one before,
// with no node limit. Chains count every graphlet and more, but they grow as
// the graphlets do where the costs lie, in the bursts. Worked out from the
// last event back: chains of l events from an event are 1 plus those of
// l - 1 events from each of its successors.
template <typename Source>
std::vector<double> chainCounts(const Source& index, int32_t k_max) {
  const std::size_t roots = index.uniqueEventCount();
  const auto levels = static_cast<std::size_t>(rootCostLevels(k_max, INT32_MAX));
  // chains[u * levels + l - 1]: chains of at most l + 1 events from u.
  std::vector<double> chains(roots * levels, 1);
  std::vector<double> costs(roots, 1);
  if (levels == 0) return costs;
  std::vector<typename Source::Successor> successors;
  typename Source::Scratch scratch = index.makeScratch();
  constexpr std::size_t slotsPerRoot = Source::kSlotsPerRoot;
  for (std::size_t u = roots; u-- > 0;) {
    successors.clear();
    index.successors(static_cast<uint32_t>(u * slotsPerRoot), successors, scratch);
    double* own = chains.data() + u * levels;
    for (const auto& next : successors) {
      const double* theirs = chains.data() + (next.slot / slotsPerRoot) * levels;
      own[0] += 1;
      for (std::size_t l = 1; l < levels; ++l) own[l] += theirs[l - 1];
    }
    costs[u] = own[levels - 1];
  }
  return costs;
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
      chainCounts(index, design.costEvents > 0 ? std::min(design.costEvents, settings.k_max) : settings.k_max);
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
  // its class) as ranges of roots, the others one by one, costliest first.
  std::vector<std::pair<uint32_t, uint32_t>> sureRanges;
  std::vector<std::size_t> sampled;
  std::size_t lastBlockCounted = SIZE_MAX;
  for (std::size_t unit = 0; unit < units.size(); ++unit) {
    const uint32_t block = units[unit].block;
    const bool kept = classes[unit] == 0 ||
                      blockDraw(seed, uint64_t{block} << 16 | units[unit].part) < classProbability(classes[unit]);
    if (!kept) continue;
    ++result.blocksCounted;
    if (block != lastBlockCounted) {
      result.rootsCounted += index.firstEventOf(blockEnd(block)) - index.firstEventOf(blockBegin(block));
      lastBlockCounted = block;
    }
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
  result.sampledBlocksCounted = sampled.size();
  std::stable_sort(sampled.begin(), sampled.end(),
                   [&](std::size_t a, std::size_t b) { return unitCosts[a] > unitCosts[b]; });

  std::map<std::string, CodeClassSums> codeSums;
  CodeClassSums totalSums;
  bool overflowed = false;
  const evtmotif::CountResult sure = countUniqueRootRanges(index, settings, sureRanges, {}, stop);
  if (sure.status != CountStatus::kComplete) {
    result.status = sure.status;
    return result;
  }
  for (const evtmotif::GraphletCount& entry : sure.graphletCounts) {
    codeSums[entry.code].emplace_back(0, ClassSums{entry.count, 0});
    addSums(totalSums, 0, ClassSums{entry.count, 0}, overflowed);
  }
  result.figures.statesVisited = sure.figures.statesVisited;

  // Each sampled block is counted by one thread, which adds its counts and
  // their squares to its own sums by code id and class.
  struct ThreadSums {
    std::unique_ptr<BlockCounter<Source>> counter;
    std::unordered_map<uint64_t, ClassSums> byCodeAndClass;  // code id * (kLastClass + 1) + class
    CodeClassSums totals;
    uint64_t statesVisited = 0;
    bool overflowed = false;
  };
  const auto workers = static_cast<unsigned>(std::min<std::size_t>(threads, sampled.size()));
  std::vector<ThreadSums> sums(workers);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> halt{false};
  auto work = [&](unsigned self) {
    ThreadSums& mine = sums[self];
    try {
      mine.counter = std::make_unique<BlockCounter<Source>>(index, settings, static_cast<uint32_t>(maxNodes));
      BlockCounter<Source>& counter = *mine.counter;
      for (std::size_t taken = next.fetch_add(1); taken < sampled.size() && !halt.load(); taken = next.fetch_add(1)) {
        const SampleUnit& unit = units[sampled[taken]];
        const uint32_t unitClass = classes[sampled[taken]];
        counter.setPart(unit.parts > 1 ? GraphletPart{.part = unit.part, .parts = unit.parts, .prefixEvents = 2}
                                       : GraphletPart{});
        if (!counter.countBlock(blockBegin(unit.block), blockEnd(unit.block), nullptr, stop)) {
          halt = true;
          return;
        }
        uint64_t blockGraphlets = 0;
        for (uint32_t id = 1; id < counter.codeCounts.size(); ++id) {
          const uint64_t y = counter.codeCounts[id];
          if (y == 0) continue;
          ClassSums& entry = mine.byCodeAndClass[uint64_t{id} * (kLastClass + 1) + unitClass];
          addChecked(entry.graphlets, y, mine.overflowed);
          entry.squares += SquareSum{y} * y;
          addChecked(blockGraphlets, y, mine.overflowed);
        }
        addSums(mine.totals, unitClass, ClassSums{blockGraphlets, SquareSum{blockGraphlets} * blockGraphlets},
                mine.overflowed);
        mine.overflowed |= counter.overflowed;
        mine.statesVisited += counter.statesVisited;
        clearTables(counter);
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
    for (const auto& [key, entry] : mine.byCodeAndClass) {
      const auto id = static_cast<uint32_t>(key / (kLastClass + 1));
      addSums(codeSums[mine.counter->trie.text(id)], static_cast<uint32_t>(key % (kLastClass + 1)), entry, overflowed);
    }
    for (const auto& [probabilityClass, entry] : mine.totals) addSums(totalSums, probabilityClass, entry, overflowed);
    result.figures.statesVisited += mine.statesVisited;
  }
  if (overflowed || sure.status == CountStatus::kCountOverflow) {
    result.status = CountStatus::kCountOverflow;
    return result;
  }
  result.rows.reserve(codeSums.size());
  for (const auto& [code, classSums] : codeSums) {
    const EstimateSums estimate = estimateFromSums(classSums);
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
