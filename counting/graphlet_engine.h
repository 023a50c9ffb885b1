#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "network/temporal_network.h"

// The fast counting engine. It gives the same tables as growing every graphlet
// one by one with graphletCountFromPrefix, but merges partial graphlets that
// end at the same event (as the successor search sees it) with the same nodes,
// node codes and code: they have exactly the same extensions, so each such
// state is extended once and carries the number of graphlets in it. Events are
// taken in time order, so all the states of an event are complete when its
// turn comes.

struct EngineSettings {
  int32_t n_max = 0;
  int32_t k_max = 0;
  int64_t delta_t = 0;
  bool causal = false;       // apply the causal rule of the successor search
  bool countOrbits = false;  // gather per-node orbit counts
  unsigned threads = 1;
  // With several threads the root events are handed out in blocks that
  // shrink as the work runs out, down to 1/blocksPerThread of a thread's share.
  unsigned blocksPerThread = 32;
};

struct NodeOrbitCount {
  int32_t node;
  uint32_t orbit;  // index into GraphletTables::orbitKeys
  uint64_t count;
};

// Graphlets of more nodes than this cannot be told apart by the engine's codes.
constexpr uint32_t kMaxGraphletNodes = 65535;

enum class CountStatus {
  kComplete,
  kCountOverflow,  // some count passed 2^64 - 1: the tables are not exact
  kTooManyNodes,   // graphlets could pass kMaxGraphletNodes nodes: nothing was counted
};

struct GraphletTables {
  std::vector<std::pair<std::string, uint64_t>> graphletCounts;  // by code, byte order
  std::vector<std::string> orbitKeys;                             // byte order
  std::vector<NodeOrbitCount> nodeOrbitCounts;                    // by node, then key
  uint64_t statesVisited = 0;
  uint64_t graphletsCounted = 0;  // saturates at 2^64 - 1
  CountStatus status = CountStatus::kComplete;
};

// Called with a range [first, end) of positions in the network's event list
// just before those root events are counted, in event order, from one thread at a time.
using ProgressReport = std::function<void(std::size_t first, std::size_t end)>;

// Counts every graphlet rooted at every event of `network` (whose event list is
// built if needed; the network is otherwise only read).
GraphletTables countGraphlets(TemporalNetwork& network, const EngineSettings& settings,
                              const ProgressReport& progress = {});
