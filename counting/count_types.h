#pragma once

// The values a count takes: its options and the callbacks that follow and
// share it. Its result records are in output/count_result.h.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "output/count_result.h"

namespace evtmotif {

struct CountOptions {  // k before n, as on the command line
  int32_t k_max = 3;     // most events of a graphlet
  int32_t n_max = 3;     // most nodes of a graphlet
  int64_t delta_t = 0;   // longest step between successive events
  bool causal = false;   // count only causal graphlets
  bool orbits = false;   // gather per-node orbit counts
  unsigned threads = 0;  // 0: every CPU this process may run on (affinity mask)
  int64_t binWidth = 0;  // above 0: also count by the time of the root, in bins this wide
};

// Called from one thread at a time, in root order, with [firstRoot, endRoot)
// positions in the network's time-ordered event list just before those roots
// are counted. Returning false cancels the count (status kCancelled) soon
// after, within a block of roots.
using ProgressCallback = std::function<bool(std::size_t firstRoot, std::size_t endRoot)>;

// Hands out the roots of a count that takes only some of them (a share of a
// count spread over processes): each call sets [firstRoot, endRoot), positions
// in the network's time-ordered event list, to the next block to count, or
// returns false when none is left. Called from one thread at a time. An event
// equal to the one before it in the list belongs to the block of its first copy.
using RootBlockSource = std::function<bool(std::size_t& firstRoot, std::size_t& endRoot)>;

// More work for a count of ranges of roots: ranges ([first, end) positions
// in the network's time-ordered event list, in list order), and the part of
// their graphlets to count, cut as countPart cuts a count (parts 1: all).
struct RootRangeWork {
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  uint32_t part = 0;
  uint32_t parts = 1;
};

// Hands a count of ranges of roots more work once it has counted all it was
// given: returns the next, or no ranges when the count is over. Called on
// the thread that started the count, with no other thread counting.
using RootRangeSource = std::function<RootRangeWork()>;

}  // namespace evtmotif
