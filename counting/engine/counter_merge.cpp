#include "counting/engine/counter_merge.h"

#include <algorithm>
#include <iterator>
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

// Every code counted, with its text, in byte order; sums the total. While
// every node code is a single digit, every event writes two digits, so a code
// comes before its own extensions and siblings follow their last event's pair
// of node codes: a walk of the trie gives the order, and each text extends
// its parent's, without comparing texts (counts of many events meet hundreds
// of thousands of codes, and sorting their texts took longer than the count's
// own end). The walk is cut into subtrees, in order, that `threads` threads
// walk side by side: writing the texts of a hundred thousand codes on one
// thread held up the end of the count too.
void writeGraphletCounts(const CodeTrie& merged, const std::vector<uint64_t>& codeCounts, unsigned threads,
                         evtmotif::CountResult& result) {
  const auto size = static_cast<uint32_t>(std::min(merged.size(), codeCounts.size()));
  auto emit = [&](uint32_t id, std::string text, std::vector<evtmotif::GraphletCount>& out) {
    if (codeCounts[id] == 0) return;
    out.push_back(evtmotif::GraphletCount{std::move(text), codeCounts[id]});
  };
  bool singleDigits = true;
  for (uint32_t id = 1; id < size && singleDigits; ++id) singleDigits = std::max(merged[id].low, merged[id].high) < 10;
  if (!singleDigits) {
    for (uint32_t id = 1; id < size; ++id) emit(id, merged.text(id), result.graphletCounts);
    std::sort(result.graphletCounts.begin(), result.graphletCounts.end(),
              [](const evtmotif::GraphletCount& a, const evtmotif::GraphletCount& b) { return a.code < b.code; });
  } else {
    // Each code's children, by their pair of node codes.
    std::vector<uint32_t> childrenStart(std::size_t{size} + 1, 0);
    for (uint32_t id = 1; id < size; ++id) ++childrenStart[merged[id].parent + 1];
    for (uint32_t id = 0; id < size; ++id) childrenStart[id + 1] += childrenStart[id];
    std::vector<uint32_t> children(size);
    std::vector<uint32_t> filled(childrenStart.begin(), childrenStart.end() - 1);
    for (uint32_t id = 1; id < size; ++id) children[filled[merged[id].parent]++] = id;
    auto pairOf = [&](uint32_t id) { return merged[id].low * 16 + merged[id].high; };
    for (uint32_t id = 0; id < size; ++id) {
      std::sort(children.begin() + childrenStart[id], children.begin() + childrenStart[id + 1],
                [&](uint32_t a, uint32_t b) { return pairOf(a) < pairOf(b); });
    }
    // The walk in pieces, in byte order: a code alone, or a code and all its
    // extensions. Pieces of whole subtrees are opened level by level until
    // there are several per thread.
    struct Piece {
      uint32_t id;
      bool subtree;
    };
    std::vector<Piece> pieces;
    for (uint32_t c = childrenStart[0]; c < childrenStart[1]; ++c) pieces.push_back(Piece{children[c], true});
    const std::size_t enough = std::size_t{8} * std::max(1u, threads);
    for (bool opened = true; opened && pieces.size() < enough && threads > 1;) {
      opened = false;
      std::vector<Piece> finer;
      for (const Piece& piece : pieces) {
        const bool opens = piece.subtree && childrenStart[piece.id + 1] > childrenStart[piece.id];
        finer.push_back(Piece{piece.id, piece.subtree && !opens});
        if (!opens) continue;
        opened = true;
        for (uint32_t c = childrenStart[piece.id]; c < childrenStart[piece.id + 1]; ++c) {
          finer.push_back(Piece{children[c], true});
        }
      }
      pieces.swap(finer);
    }
    std::vector<std::vector<evtmotif::GraphletCount>> pieceCounts(pieces.size());
    parallel::forEachTask(pieces.size(), threads, [&](std::size_t p) {
      std::vector<evtmotif::GraphletCount>& out = pieceCounts[p];
      std::string text = merged.text(pieces[p].id);
      emit(pieces[p].id, text, out);
      if (!pieces[p].subtree) return;
      std::vector<uint32_t> stack;
      for (uint32_t c = childrenStart[pieces[p].id + 1]; c > childrenStart[pieces[p].id]; --c) {
        stack.push_back(children[c - 1]);
      }
      while (!stack.empty()) {
        const uint32_t id = stack.back();
        stack.pop_back();
        const CodeTrie::Code& code = merged[id];
        text.resize(2 * (code.events - 1));
        text += static_cast<char>('0' + code.low);
        text += static_cast<char>('0' + code.high);
        emit(id, text, out);
        for (uint32_t c = childrenStart[id + 1]; c > childrenStart[id]; --c) stack.push_back(children[c - 1]);
      }
    });
    std::size_t total = 0;
    for (const auto& counts : pieceCounts) total += counts.size();
    result.graphletCounts.reserve(total);
    for (auto& counts : pieceCounts) {
      std::move(counts.begin(), counts.end(), std::back_inserter(result.graphletCounts));
    }
  }
  for (const evtmotif::GraphletCount& count : result.graphletCounts) addSaturating(result.totalGraphlets, count.count);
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

// The codes and counts of some counters in one trie of their own, and the
// counters it holds (`members`, whose orbit ids point into this trie).
struct PartialMerge {
  CodeTrie trie;
  std::vector<uint64_t> codeCounts;
  std::vector<std::size_t> members;
  bool overflowed = false;
};

// Adds the codes of `trie` and their counts `codeCounts` to `into`; returns
// the trie's code and orbit ids as ids of `into`'s trie.
IdMaps addTables(const CodeTrie& trie, const std::vector<uint64_t>& codeCounts, PartialMerge& into) {
  IdMaps maps;
  maps.codes = addCodes(trie, into.trie);
  into.codeCounts.resize(into.trie.size(), 0);
  for (uint32_t id = 0; id < codeCounts.size(); ++id) {
    addChecked(into.codeCounts[maps.codes[id]], codeCounts[id], into.overflowed);
  }
  maps.orbits = mapOrbits(trie, maps.codes, into.trie);
  return maps;
}

// Adds `from` to `into`: the orbit ids of `from`'s members (`memberOrbits`)
// then point into `into`. Only the orbit ids are carried on: the codes' counts
// are added here, and nothing later asks for a member's code ids.
void addPartial(PartialMerge& from, PartialMerge& into, std::vector<std::vector<uint32_t>>& memberOrbits) {
  const IdMaps step = addTables(from.trie, from.codeCounts, into);
  for (const std::size_t member : from.members) {
    for (uint32_t& orbit : memberOrbits[member]) orbit = step.orbits[orbit];
    into.members.push_back(member);
  }
  into.overflowed |= from.overflowed;
  from = PartialMerge();
}

}  // namespace

evtmotif::CountResult mergeCounters(const std::vector<const CounterTables*>& counters, std::size_t maxNodeId) {
  evtmotif::CountResult result;
  bool overflowed = false;
  for (const CounterTables* counter : counters) {
    result.figures.statesVisited += counter->statesVisited;
    overflowed |= counter->overflowed;
  }
  // The tries are merged in pairs, the pairs of a round side by side: a count
  // of many events meets hundreds of thousands of codes in every thread's
  // trie, and adding them one trie after the other held up the count's end.
  std::vector<std::vector<uint32_t>> memberOrbits(counters.size());  // per counter: its orbit ids in the merge
  std::vector<PartialMerge> partials((counters.size() + 1) / 2);
  for (PartialMerge& partial : partials) partial.trie.setDirected(counters.front()->trie.directed());
  const auto threads = static_cast<unsigned>(std::max<std::size_t>(1, partials.size()));
  parallel::forEachTask(partials.size(), threads, [&](std::size_t pair) {
    for (std::size_t c = 2 * pair; c < std::min(counters.size(), 2 * pair + 2); ++c) {
      memberOrbits[c] = addTables(counters[c]->trie, counters[c]->codeCounts, partials[pair]).orbits;
      partials[pair].members.push_back(c);
    }
  });
  for (std::size_t stride = 1; stride < partials.size(); stride *= 2) {
    const std::size_t pairs = (partials.size() + 2 * stride - 1) / (2 * stride);
    parallel::forEachTask(pairs, threads, [&](std::size_t pair) {
      const std::size_t into = 2 * stride * pair;
      if (into + stride < partials.size()) addPartial(partials[into + stride], partials[into], memberOrbits);
    });
  }
  PartialMerge whole = partials.empty() ? PartialMerge() : std::move(partials.front());
  overflowed |= whole.overflowed;
  const CodeTrie& merged = whole.trie;
  const std::vector<uint64_t>& codeCounts = whole.codeCounts;
  writeGraphletCounts(merged, codeCounts, static_cast<unsigned>(counters.size()), result);

  // Each counter's orbit ids become places in the orbit keys' byte order.
  const std::vector<uint32_t> orbitRank = writeOrbitKeys(merged, result);
  for (std::vector<uint32_t>& orbits : memberOrbits) {
    for (uint32_t& orbit : orbits) orbit = orbitRank[orbit];
  }
  writeNodeOrbitCounts(counters, memberOrbits, maxNodeId, result, overflowed);
  if (overflowed) result.status = evtmotif::CountStatus::kCountOverflow;
  return result;
}

}  // namespace merged_state
