#pragma once

// The estimate of a root's work that divides a count: among the engine's
// threads (blocks of roots, or parts) and among the MPI program's ranks
// (chunks of time). Both judge a root by how many events may follow it.

#include <algorithm>
#include <cstdint>

// How many events deep the estimates that divide a count look at most.
constexpr int64_t kRootCostDepth = 4;

// How many events after the root an estimate looks for graphlets of up to
// k_max events: k_max - 1, at least 0 and at most `deepest`.
inline int64_t rootCostLevels(int32_t k_max, int64_t deepest) {
  return std::clamp<int64_t>(int64_t{k_max} - 1, 0, deepest);
}

// The graphlets a root would grow if every event of them had `followers`
// events that may follow it, `levels` events deep: 1 + f + f^2 + ... +
// f^levels. A burst of events at a hub is costly far beyond its number of roots.
inline double estimatedRootCost(double followers, int64_t levels) {
  double graphlets = 1;
  double level = 1;
  for (int64_t l = 0; l < levels; ++l) graphlets += (level *= followers);
  return graphlets;
}
