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

// Tries this large are merged in pieces side by side (see mergeCounters);
// smaller ones in one piece, on one thread.
constexpr std::size_t kCodesWorthCutting = 4096;

// The counted codes of `trie` with their texts, in byte order, from `out` on
// (room for as many as are counted).
// While every node code is a single digit, every event writes two digits, so a
// code comes before its own extensions and siblings follow their last event's
// pair of node codes: a walk of the trie gives the order, and each text
// extends its parent's, without comparing texts (counts of many events meet
// hundreds of thousands of codes, and sorting their texts took longer than the
// count's own end). Otherwise the texts are sorted.
void writeGraphletCounts(const CodeTrie& trie, const std::vector<uint64_t>& codeCounts, bool singleDigits,
                         evtmotif::GraphletCount* out) {
  const auto size = static_cast<uint32_t>(std::min(trie.size(), codeCounts.size()));
  if (!singleDigits) {
    evtmotif::GraphletCount* const first = out;
    for (uint32_t id = 1; id < size; ++id) {
      if (codeCounts[id] != 0) *out++ = evtmotif::GraphletCount{trie.text(id), codeCounts[id]};
    }
    std::sort(first, out,
              [](const evtmotif::GraphletCount& a, const evtmotif::GraphletCount& b) { return a.code < b.code; });
    return;
  }
  // Each code's children, by their pair of node codes.
  std::vector<uint32_t> childrenStart(std::size_t{trie.size()} + 1, 0);
  for (uint32_t id = 1; id < trie.size(); ++id) ++childrenStart[trie[id].parent + 1];
  for (uint32_t id = 0; id < trie.size(); ++id) childrenStart[id + 1] += childrenStart[id];
  std::vector<uint32_t> children(trie.size());
  std::vector<uint32_t> filled(childrenStart.begin(), childrenStart.end() - 1);
  for (uint32_t id = 1; id < trie.size(); ++id) children[filled[trie[id].parent]++] = id;
  auto pairOf = [&](uint32_t id) { return trie[id].low * 16 + trie[id].high; };
  for (uint32_t id = 0; id < trie.size(); ++id) {
    std::sort(children.begin() + childrenStart[id], children.begin() + childrenStart[id + 1],
              [&](uint32_t a, uint32_t b) { return pairOf(a) < pairOf(b); });
  }
  std::vector<uint32_t> stack(children.rend() - childrenStart[1], children.rend() - childrenStart[0]);
  std::string text;
  while (!stack.empty()) {
    const uint32_t id = stack.back();
    stack.pop_back();
    const CodeTrie::Code& code = trie[id];
    text.resize(2 * (std::size_t{code.events} - 1));
    text += static_cast<char>('0' + code.low);
    text += static_cast<char>('0' + code.high);
    if (id < size && codeCounts[id] != 0) *out++ = evtmotif::GraphletCount{text, codeCounts[id]};
    for (uint32_t c = childrenStart[id + 1]; c > childrenStart[id]; --c) stack.push_back(children[c - 1]);
  }
}

// A piece of the merged trie: the codes of every counter whose first events
// fall in one range (see mergeCounters), with the codes on the way to them.
struct CodeRange {
  CodeTrie trie;
  std::vector<uint64_t> codeCounts;  // by id of `trie`: only the range's own codes count
  uint32_t firstOrbit = 0;           // the range's orbit ids follow those of the ranges before it
  std::size_t firstCount = 0;        // and its counted codes those of the ranges before it
  bool overflowed = false;
};

using OrbitKeys = std::vector<std::pair<std::string, uint32_t>>;

// The orbit keys of the codes of `range`, each with its orbit id in the merge.
OrbitKeys orbitKeysOf(const CodeRange& range) {
  OrbitKeys keys;
  const CodeTrie& trie = range.trie;
  for (uint32_t id = 1; id < trie.size(); ++id) {
    const CodeTrie::Code& code = trie[id];
    if (code.orbitBase == CodeTrie::kNoOrbits) continue;
    const std::string text = trie.text(id);
    for (uint32_t p = 0; p < trie.orbitsOf(code); ++p) {
      keys.emplace_back(trie.directed() ? directedOrbitKey(text, p + 1) : orbitKey(text, p + 1, code.nodes),
                        range.firstOrbit + code.orbitBase + p);
    }
  }
  return keys;
}

// Writes the orbit keys of every range in byte order and returns, per orbit
// id of the merge, its key's place in that order.
std::vector<uint32_t> writeOrbitKeys(std::vector<OrbitKeys>& rangeKeys, uint32_t orbitCount,
                                     evtmotif::CountResult& result) {
  OrbitKeys keys;
  for (OrbitKeys& some : rangeKeys) std::move(some.begin(), some.end(), std::back_inserter(keys));
  std::sort(keys.begin(), keys.end());
  std::vector<uint32_t> orbitRank(orbitCount, 0);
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

// A code's first events, at most kRangeKeyEvents of them, as one number
// whose order is their texts' byte order (while node codes are single
// digits): the pair of the i-th event in byte 8 - i, low code in the high half.
constexpr uint32_t kRangeKeyEvents = 5;

uint64_t rangeKeyByte(const CodeTrie::Code& code) {
  return (uint64_t{code.low} * 16 + code.high) << (8 * (8 - uint32_t{code.events}));
}

// What the merge learns of one counter's trie before it is cut.
struct TrieSurvey {
  bool singleDigits = true;       // every node code below 10
  FlatHashMap<uint64_t> codesByKey;  // per key: its own codes (itself, and all below it at the last key level)
};

// Whether every node code of `trie` is a single digit.
bool singleDigitCodes(const CodeTrie& trie) {
  for (uint32_t id = 1; id < trie.size(); ++id) {
    if (std::max(trie[id].low, trie[id].high) >= 10) return false;
  }
  return true;
}

TrieSurvey surveyTrie(const CodeTrie& trie) {
  TrieSurvey survey;
  survey.singleDigits = singleDigitCodes(trie);
  if (!survey.singleDigits) return survey;
  std::vector<uint32_t> under(trie.size(), 1);  // the codes in each code's subtree
  for (auto id = static_cast<uint32_t>(trie.size()); id-- > 1;) under[trie[id].parent] += under[id];
  std::vector<uint64_t> key(trie.size(), 0);
  for (uint32_t id = 1; id < trie.size(); ++id) {
    if (trie[id].events > kRangeKeyEvents) continue;
    key[id] = key[trie[id].parent] | rangeKeyByte(trie[id]);
    survey.codesByKey[key[id]] += trie[id].events == kRangeKeyEvents ? under[id] : 1;
  }
  return survey;
}

// The first keys of `ranges` ranges that hold about as many of the counters'
// codes each (sorted; the first is 0).
std::vector<uint64_t> rangeStartsFor(const std::vector<TrieSurvey>& surveys, std::size_t ranges) {
  FlatHashMap<uint64_t> total;
  for (const TrieSurvey& survey : surveys) {
    survey.codesByKey.forEach([&](uint64_t key, uint64_t codes) { total[key] += codes; });
  }
  std::vector<std::pair<uint64_t, uint64_t>> keys;
  uint64_t all = 0;
  total.forEach([&](uint64_t key, uint64_t codes) {
    keys.emplace_back(key, codes);
    all += codes;
  });
  std::sort(keys.begin(), keys.end());
  std::vector<uint64_t> starts{0};
  uint64_t sum = 0;
  for (const auto& [key, codes] : keys) {
    if (sum * ranges >= all * starts.size()) starts.push_back(key);
    sum += codes;
  }
  return starts;
}

// The ids of the codes of `trie` in each range of the merge, in id order: a
// code is in the range of its key (its first kRangeKeyEvents events) among
// the ranges that begin at `rangeStarts`. Also each code's range, in `rangeOf`.
std::vector<std::vector<uint32_t>> codesByRange(const CodeTrie& trie, const std::vector<uint64_t>& rangeStarts,
                                                std::vector<uint32_t>& rangeOf) {
  std::vector<std::vector<uint32_t>> ids(rangeStarts.size());
  rangeOf.assign(trie.size(), 0);
  std::vector<uint64_t> key(rangeStarts.size() > 1 ? trie.size() : 0, 0);
  for (uint32_t id = 1; id < trie.size(); ++id) {
    const CodeTrie::Code& code = trie[id];
    if (rangeStarts.size() == 1) {
      // One range holds every code.
    } else if (code.events > kRangeKeyEvents) {
      rangeOf[id] = rangeOf[code.parent];
    } else {
      key[id] = key[code.parent] | rangeKeyByte(code);
      const auto after = std::upper_bound(rangeStarts.begin(), rangeStarts.end(), key[id]);
      rangeOf[id] = static_cast<uint32_t>(after - rangeStarts.begin() - 1);
    }
    ids[rangeOf[id]].push_back(id);
  }
  return ids;
}

// Adds to `into` the codes `ids` of counter `counter` (those of one range,
// see codesByRange), with their counts, and the codes on the way to them;
// writes their ids in `into` to `codeMap` and the range's own ids of their
// orbits to `orbitMap`. Parents have smaller ids than their children, so one
// pass in id order maps every code; a code whose parent is not in the range
// reaches it by its path from the empty code.
void addCodes(const CounterTables& counter, const std::vector<uint32_t>& ids, const std::vector<uint32_t>& rangeOf,
              std::vector<uint32_t>& codeMap, std::vector<uint32_t>& orbitMap, CodeRange& into) {
  const CodeTrie& trie = counter.trie;
  std::vector<uint32_t> path;
  for (const uint32_t id : ids) {
    const CodeTrie::Code& code = trie[id];
    uint32_t parent = CodeTrie::kEmptyCode;
    if (code.parent != CodeTrie::kEmptyCode && rangeOf[code.parent] == rangeOf[id]) {
      parent = codeMap[code.parent];
    } else {
      path.clear();
      for (uint32_t up = code.parent; up != CodeTrie::kEmptyCode; up = trie[up].parent) path.push_back(up);
      for (auto step = path.rbegin(); step != path.rend(); ++step) {
        parent = into.trie.child(parent, trie[*step].low, trie[*step].high);
      }
    }
    const uint32_t mapped = into.trie.child(parent, code.low, code.high);
    codeMap[id] = mapped;
    if (into.codeCounts.size() <= mapped) into.codeCounts.resize(into.trie.size(), 0);
    if (id < counter.codeCounts.size()) addChecked(into.codeCounts[mapped], counter.codeCounts[id], into.overflowed);
    if (code.orbitBase == CodeTrie::kNoOrbits) continue;
    for (uint32_t p = 0; p < trie.orbitsOf(code); ++p) orbitMap[code.orbitBase + p] = into.trie.orbitId(mapped, p + 1);
  }
}

}  // namespace

evtmotif::CountResult mergeCounters(const std::vector<const CounterTables*>& counters, std::size_t maxNodeId) {
  evtmotif::CountResult result;
  bool overflowed = false;
  for (const CounterTables* counter : counters) {
    result.figures.statesVisited += counter->statesVisited;
    overflowed |= counter->overflowed;
  }
  // The merged trie is built in pieces side by side: a count of many events
  // meets hundreds of thousands of codes in every thread's trie, and adding
  // them into one trie held up the count's end. Each piece holds the codes
  // of a range of first events; the ranges follow the texts' byte order, so
  // the pieces' codes, one piece after the other, are in byte order too.
  // Codes with node codes of two digits do not sort so: they go in one piece.
  const std::size_t count = counters.size();
  const auto threads = static_cast<unsigned>(std::max<std::size_t>(1, count));
  std::size_t largest = 0;
  for (const CounterTables* counter : counters) largest = std::max(largest, counter->trie.size());
  std::vector<uint64_t> rangeStarts{0};
  bool singleDigits = true;
  if (threads > 1 && largest >= kCodesWorthCutting) {
    std::vector<TrieSurvey> surveys(count);
    parallel::forEachTask(count, threads, [&](std::size_t c) { surveys[c] = surveyTrie(counters[c]->trie); });
    singleDigits = std::all_of(surveys.begin(), surveys.end(), [](const TrieSurvey& s) { return s.singleDigits; });
    if (singleDigits) rangeStarts = rangeStartsFor(surveys, 2 * std::size_t{threads});
  } else {
    singleDigits = std::all_of(counters.begin(), counters.end(), [](auto* c) { return singleDigitCodes(c->trie); });
  }
  std::vector<std::vector<uint32_t>> rangeOf(count);
  std::vector<std::vector<std::vector<uint32_t>>> rangeIds(count);  // per counter, per range: its codes
  std::vector<std::vector<uint32_t>> codeMaps(count);
  std::vector<std::vector<uint32_t>> memberOrbits(count);  // per counter: its orbit ids in the merge
  parallel::forEachTask(count, threads, [&](std::size_t c) {
    rangeIds[c] = codesByRange(counters[c]->trie, rangeStarts, rangeOf[c]);
    codeMaps[c].assign(counters[c]->trie.size(), CodeTrie::kEmptyCode);
    memberOrbits[c].assign(counters[c]->trie.orbitCount(), 0);
  });
  std::vector<CodeRange> ranges(rangeStarts.size());
  parallel::forEachTask(ranges.size(), threads, [&](std::size_t r) {
    ranges[r].trie.setDirected(counters.front()->trie.directed());
    for (std::size_t c = 0; c < count; ++c) {
      addCodes(*counters[c], rangeIds[c][r], rangeOf[c], codeMaps[c], memberOrbits[c], ranges[r]);
    }
  });
  std::vector<std::vector<uint32_t>>().swap(codeMaps);
  std::vector<std::vector<std::vector<uint32_t>>>().swap(rangeIds);
  uint32_t orbitCount = 0;
  std::size_t counted = 0;
  for (CodeRange& range : ranges) {
    range.firstOrbit = orbitCount;
    orbitCount += range.trie.orbitCount();
    range.firstCount = counted;
    counted += static_cast<std::size_t>(
        std::count_if(range.codeCounts.begin(), range.codeCounts.end(), [](uint64_t n) { return n != 0; }));
    overflowed |= range.overflowed;
  }
  result.graphletCounts.resize(counted);
  // Side by side: each counter's orbit ids become the merge's (its range's
  // first orbit plus the range's own id); each range writes its codes' texts
  // in its place in the result, and its orbit keys.
  std::vector<OrbitKeys> rangeKeys(ranges.size());
  parallel::forEachTask(count + 2 * ranges.size(), threads, [&](std::size_t task) {
    if (task < count) {
      const CodeTrie& trie = counters[task]->trie;
      for (uint32_t id = 1; id < trie.size(); ++id) {
        const CodeTrie::Code& code = trie[id];
        if (code.orbitBase == CodeTrie::kNoOrbits) continue;
        const uint32_t first = ranges[rangeOf[task][id]].firstOrbit;
        for (uint32_t p = 0; p < trie.orbitsOf(code); ++p) memberOrbits[task][code.orbitBase + p] += first;
      }
    } else if (task < count + ranges.size()) {
      const CodeRange& range = ranges[task - count];
      writeGraphletCounts(range.trie, range.codeCounts, singleDigits, result.graphletCounts.data() + range.firstCount);
    } else {
      rangeKeys[task - count - ranges.size()] = orbitKeysOf(ranges[task - count - ranges.size()]);
    }
  });
  for (const evtmotif::GraphletCount& graphlets : result.graphletCounts) {
    addSaturating(result.totalGraphlets, graphlets.count);
  }

  // Each counter's orbit ids become places in the orbit keys' byte order.
  const std::vector<uint32_t> orbitRank = writeOrbitKeys(rangeKeys, orbitCount, result);
  for (std::vector<uint32_t>& orbits : memberOrbits) {
    for (uint32_t& orbit : orbits) orbit = orbitRank[orbit];
  }
  writeNodeOrbitCounts(counters, memberOrbits, maxNodeId, result, overflowed);
  if (overflowed) result.status = evtmotif::CountStatus::kCountOverflow;
  return result;
}

}  // namespace merged_state
