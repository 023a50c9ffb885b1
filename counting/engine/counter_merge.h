#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "counting/count_types.h"
#include "counting/engine/code_trie.h"
#include "counting/engine/orbit_counter.h"

namespace merged_state {

// The tables of one counter (one thread's), merged with the others' at the
// end of a count. Code and orbit ids are the counter's own trie's.
struct CounterTables {
  CodeTrie trie;
  std::vector<uint64_t> codeCounts;  // by code id
  OrbitCounter orbitCounts;
  uint64_t statesVisited = 0;
  bool overflowed = false;
};

// Empties the tables for the next count, keeping the trie (code ids stay valid).
inline void clearTables(CounterTables& tables) {
  std::fill(tables.codeCounts.begin(), tables.codeCounts.end(), 0);
  tables.orbitCounts = OrbitCounter();
  tables.statesVisited = 0;
  tables.overflowed = false;
}

// One result from the tables of every counter: codes and orbit keys in byte
// order, node orbit counts by node id (1..maxNodeId) and key, the figures
// summed; status kCountOverflow when a count or a sum passed 2^64 - 1.
evtmotif::CountResult mergeCounters(const std::vector<const CounterTables*>& counters, std::size_t maxNodeId);

}  // namespace merged_state
