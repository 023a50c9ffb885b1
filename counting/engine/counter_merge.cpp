#include "counting/engine/counter_merge.h"

#include <algorithm>
#include <string>
#include <utility>

#include "counting/engine/checked_add.h"
#include "counting/engine/flat_hash_map.h"
#include "platform/thread_group.h"
#include "encoding/graphlet_encoding.h"

namespace merged_state {

namespace {

using evtmotif::NodeOrbitCount;

// A counter's code and orbit ids as ids of the merged trie.
struct IdMaps {
  std::vector<uint32_t> codes;
  std::vector<uint32_t> orbits;
};

// Adds every code of `trie` to `merged`. Parents have smaller ids than their
// children, so one pass in id order maps every code.
std::vector<uint32_t> addCodes(const CodeTrie& trie, CodeTrie& merged) {
  std::vector<uint32_t> codeMap(trie.size(), CodeTrie::kEmptyCode);
  for (uint32_t id = 1; id < trie.size(); ++id) {
    const CodeTrie::Code& code = trie[id];
    codeMap[id] = merged.child(codeMap[code.parent], code.low, code.high);
  }
  return codeMap;
}

// The orbit ids that `trie` handed out, as orbit ids of `merged`.
std::vector<uint32_t> mapOrbits(const CodeTrie& trie, const std::vector<uint32_t>& codeMap, CodeTrie& merged) {
  std::vector<uint32_t> orbitMap(trie.orbitCount(), 0);
  for (uint32_t id = 1; id < trie.size(); ++id) {
    const CodeTrie::Code& code = trie[id];
    if (code.orbitBase == CodeTrie::kNoOrbits) continue;
    for (uint32_t p = 0; p < trie.orbitsOf(code); ++p) {
      orbitMap[code.orbitBase + p] = merged.orbitId(codeMap[id], p + 1);
    }
  }
  return orbitMap;
}

// Every code counted, with its text, in byte order; sums the total.
void writeGraphletCounts(const CodeTrie& merged, const std::vector<uint64_t>& codeCounts,
                         evtmotif::CountResult& result) {
  for (uint32_t id = 1; id < codeCounts.size(); ++id) {
    if (codeCounts[id] == 0) continue;
    result.graphletCounts.push_back(evtmotif::GraphletCount{merged.text(id), codeCounts[id]});
    addSaturating(result.totalGraphlets, codeCounts[id]);
  }
  // Codes are distinct, so their order alone decides.
  std::sort(result.graphletCounts.begin(), result.graphletCounts.end(),
            [](const evtmotif::GraphletCount& a, const evtmotif::GraphletCount& b) { return a.code < b.code; });
}

// Writes the orbit keys of `merged` in byte order and returns, per orbit id
// of `merged`, its key's place in that order.
std::vector<uint32_t> writeOrbitKeys(const CodeTrie& merged, evtmotif::CountResult& result) {
  std::vector<std::pair<std::string, uint32_t>> keys;
  for (uint32_t id = 1; id < merged.size(); ++id) {
    const CodeTrie::Code& code = merged[id];
    if (code.orbitBase == CodeTrie::kNoOrbits) continue;
    const std::string text = merged.text(id);
    for (uint32_t p = 0; p < merged.orbitsOf(code); ++p) {
      keys.emplace_back(merged.directed() ? directedOrbitKey(text, p + 1) : orbitKey(text, p + 1, code.nodes),
                        code.orbitBase + p);
    }
  }
  std::sort(keys.begin(), keys.end());
  std::vector<uint32_t> orbitRank(merged.orbitCount(), 0);
  for (uint32_t rank = 0; rank < keys.size(); ++rank) {
    orbitRank[keys[rank].second] = rank;
    result.orbitKeys.push_back(std::move(keys[rank].first));
  }
  return orbitRank;
}

// Node orbit counts of node ids [firstNode, endNode) from every counter, with
// each counter's orbit ids translated by its `orbitRanks`, sorted by node, then
// orbit. Each part reads only its own nodes' rows of the dense counters, so
// the parts share the work; a counter that moved to a hash map is read whole
// by every part.
std::vector<NodeOrbitCount> mergeOrbitCounts(const std::vector<const CounterTables*>& counters,
                                             const std::vector<std::vector<uint32_t>>& orbitRanks,
                                             std::size_t orbitKeyCount, uint64_t firstNode, uint64_t endNode,
                                             bool& overflowed) {
  std::vector<NodeOrbitCount> merged;
  const bool allDense = std::all_of(counters.begin(), counters.end(),
                                    [](const CounterTables* counter) { return counter->orbitCounts.dense(); });
  if (allDense) {
    // Node by node: the sums of one node's orbits, by orbit rank.
    std::vector<uint64_t> sums(orbitKeyCount, 0);
    std::vector<char> seen(orbitKeyCount, 0);
    std::vector<uint32_t> touched;
    auto emitNode = [&](uint64_t node) {
      std::sort(touched.begin(), touched.end());
      for (const uint32_t rank : touched) {
        merged.push_back(NodeOrbitCount{static_cast<int32_t>(node), rank, sums[rank]});
        sums[rank] = 0;
        seen[rank] = 0;
      }
      touched.clear();
    };
    for (uint64_t node = firstNode; node < endNode; ++node) {
      for (std::size_t c = 0; c < counters.size(); ++c) {
        counters[c]->orbitCounts.forEachInNodes(node, node + 1, [&](uint32_t, uint32_t orbit, uint64_t count) {
          const uint32_t rank = orbitRanks[c][orbit];
          if (!seen[rank]) {
            seen[rank] = 1;
            touched.push_back(rank);
          }
          addChecked(sums[rank], count, overflowed);
        });
      }
      if (!touched.empty()) emitNode(node);
    }
    return merged;
  }
  FlatHashMap<uint64_t> totals;
  for (std::size_t c = 0; c < counters.size(); ++c) {
    counters[c]->orbitCounts.forEachInNodes(firstNode, endNode, [&](uint32_t node, uint32_t orbit, uint64_t count) {
      addChecked(totals[uint64_t{node} << 32 | orbitRanks[c][orbit]], count, overflowed);
    });
  }
  merged.reserve(totals.size());
  totals.forEach([&](uint64_t key, uint64_t count) {
    merged.push_back(NodeOrbitCount{static_cast<int32_t>(key >> 32), static_cast<uint32_t>(key), count});
  });
  std::sort(merged.begin(), merged.end(), [](const NodeOrbitCount& a, const NodeOrbitCount& b) {
    return a.node != b.node ? a.node < b.node : a.orbit < b.orbit;
  });
  return merged;
}

// The node orbit counts, merged by ranges of node ids, one range per counter's thread.
void writeNodeOrbitCounts(const std::vector<const CounterTables*>& counters,
                          const std::vector<std::vector<uint32_t>>& orbitRanks, std::size_t maxNodeId,
                          evtmotif::CountResult& result, bool& overflowed) {
  const std::size_t orbitKeyCount = result.orbitKeys.size();
  const std::size_t parts = counters.size();
  const uint64_t nodeSpace = uint64_t{maxNodeId} + 1;
  std::vector<std::vector<NodeOrbitCount>> partCounts(parts);
  std::vector<char> partOverflowed(parts, 0);
  auto mergePart = [&](std::size_t part) {
    bool partOverflow = false;
    partCounts[part] = mergeOrbitCounts(counters, orbitRanks, orbitKeyCount, nodeSpace * part / parts,
                                        nodeSpace * (part + 1) / parts, partOverflow);
    partOverflowed[part] = partOverflow ? 1 : 0;
  };
  ThreadGroup pool;
  for (std::size_t part = 1; part < parts; ++part) pool.start(mergePart, part);
  mergePart(0);
  pool.join();
  for (std::size_t part = 0; part < parts; ++part) {
    overflowed |= partOverflowed[part] != 0;
    result.nodeOrbitCounts.insert(result.nodeOrbitCounts.end(), partCounts[part].begin(), partCounts[part].end());
  }
}

}  // namespace

evtmotif::CountResult mergeCounters(const std::vector<const CounterTables*>& counters, std::size_t maxNodeId) {
  evtmotif::CountResult result;
  bool overflowed = false;
  CodeTrie merged;
  if (!counters.empty()) merged.setDirected(counters.front()->trie.directed());
  std::vector<uint64_t> codeCounts;
  std::vector<IdMaps> idMaps;
  for (const CounterTables* counter : counters) {
    result.figures.statesVisited += counter->statesVisited;
    overflowed |= counter->overflowed;
    IdMaps maps;
    maps.codes = addCodes(counter->trie, merged);
    codeCounts.resize(merged.size(), 0);
    for (uint32_t id = 0; id < counter->codeCounts.size(); ++id) {
      addChecked(codeCounts[maps.codes[id]], counter->codeCounts[id], overflowed);
    }
    maps.orbits = mapOrbits(counter->trie, maps.codes, merged);
    idMaps.push_back(std::move(maps));
  }
  writeGraphletCounts(merged, codeCounts, result);

  // Each counter's orbit ids become places in the orbit keys' byte order.
  const std::vector<uint32_t> orbitRank = writeOrbitKeys(merged, result);
  std::vector<std::vector<uint32_t>> orbitRanks;
  for (IdMaps& maps : idMaps) {
    for (uint32_t& orbit : maps.orbits) orbit = orbitRank[orbit];
    orbitRanks.push_back(std::move(maps.orbits));
  }
  writeNodeOrbitCounts(counters, orbitRanks, maxNodeId, result, overflowed);
  if (overflowed) result.status = evtmotif::CountStatus::kCountOverflow;
  return result;
}

}  // namespace merged_state
