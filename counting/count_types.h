#pragma once

// The values a count takes and gives: its options, its result, and the
// progress callback. Plain records, copied and compared freely.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace evtmotif {

struct CountOptions {  // k before n, as on the command line
  int32_t k_max = 3;     // most events of a graphlet
  int32_t n_max = 3;     // most nodes of a graphlet
  int64_t delta_t = 0;   // longest step between successive events
  bool causal = false;   // count only causal graphlets
  bool orbits = false;   // gather per-node orbit counts
  unsigned threads = 0;  // 0: every CPU this process may run on (affinity mask)
};

// Graphlets of more nodes than this cannot be told apart by the engine's codes.
constexpr uint32_t kMaxGraphletNodes = 65535;

enum class CountStatus {
  kComplete,
  kCountOverflow,  // some count passed 2^64 - 1: the counts are not exact
  kTooManyNodes,   // graphlets could pass kMaxGraphletNodes nodes: nothing was counted
  kCancelled,      // the progress callback asked to stop: nothing is reported
};

struct GraphletCount {
  std::string code;
  uint64_t count;

  friend bool operator==(const GraphletCount&, const GraphletCount&) = default;
};

struct NodeOrbitCount {
  int32_t node;
  uint32_t orbit;  // index into CountResult::orbitKeys
  uint64_t count;

  friend bool operator==(const NodeOrbitCount&, const NodeOrbitCount&) = default;
};

struct CountFigures {
  double cpuSeconds = 0;   // processor time of the whole process during the count
  double wallSeconds = 0;
  uint64_t statesVisited = 0;  // merged partial graphlets the engine extended
  unsigned threads = 0;        // threads the count ran on
  double lastThreadAloneSeconds = 0;  // how long the last thread to finish counted alone
};

struct CountResult {
  CountStatus status = CountStatus::kComplete;
  std::vector<GraphletCount> graphletCounts;    // by code, byte order (the counts file's order)
  std::vector<std::string> orbitKeys;           // byte order
  std::vector<NodeOrbitCount> nodeOrbitCounts;  // by node id, then key
  uint64_t totalGraphlets = 0;                  // saturating at 2^64 - 1
  CountFigures figures;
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

}  // namespace evtmotif
