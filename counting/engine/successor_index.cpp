#include "counting/engine/successor_index.h"

#include <algorithm>
#include <stdexcept>

#include "counting/engine/thread_group.h"
#include "network/window.h"

SuccessorIndex::SuccessorIndex(const TemporalNetwork& network, int64_t delta_t, bool causal,
                               unsigned threads)
    : delta_t_(delta_t), causal_(causal), directed_(network.directed) {
  const std::vector<TEvent>& events = network.events;
  // The event list is sorted by (time, node1, node2), so copies sit together.
  uniqueEvents_.reserve(events.size());
  firstEventOf_.reserve(events.size() + 1);
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (i == 0 || !(events[i] == events[i - 1])) {
      uniqueEvents_.push_back(events[i]);
      firstEventOf_.push_back(i);
    }
  }
  firstEventOf_.push_back(events.size());
  if (uniqueEvents_.size() >= (std::size_t{1} << 31)) {
    throw std::length_error("too many distinct events for the counting engine");
  }

  int32_t maxId = 0;
  std::vector<const std::vector<std::pair<int64_t, int32_t>>*> listOf;
  for (const auto& [node, list] : network.adjacency) {
    maxId = std::max(maxId, node);
    for (const auto& [time, other] : list) maxId = std::max(maxId, other);
  }
  listOf.assign(static_cast<std::size_t>(maxId) + 1, nullptr);
  for (const auto& [node, list] : network.adjacency) {
    if (node >= 0) listOf[static_cast<std::size_t>(node)] = &list;
  }
  listBegin_.assign(static_cast<std::size_t>(maxId) + 2, 0);
  for (std::size_t x = 0; x < listOf.size(); ++x) {
    listBegin_[x + 1] = listBegin_[x] + (listOf[x] == nullptr ? 0 : listOf[x]->size());
  }
  const std::size_t entries = listBegin_.back();
  entryTime_.resize(entries);
  entryTimeBound_.resize(entries);
  entryOther_.resize(entries);
  entrySlot_.resize(entries);

  // Each node's entries are independent of the others', so threads fill
  // disjoint ranges of nodes.
  auto fillNodes = [&](std::size_t firstNode, std::size_t endNode) {
    for (std::size_t x = firstNode; x < endNode; ++x) {
      if (listOf[x] == nullptr) continue;
      const auto node = static_cast<int32_t>(x);
      std::size_t at = listBegin_[x];
      int64_t bound = INT64_MIN;
      std::size_t hint = 0;
      for (const auto& [time, other] : *listOf[x]) {
        bound = std::max(bound, time);
        // Undirected events are kept once, from the smaller node; the entry in
        // the larger node's list is the same event seen from the other end.
        const bool flipped = !directed_ && node > other;
        const TEvent key = flipped ? TEvent{time, other, node} : TEvent{time, node, other};
        hint = findUnique(key, hint);
        const auto u = static_cast<uint32_t>(hint);
        entryTime_[at] = time;
        entryTimeBound_[at] = bound;
        entryOther_[at] = other;
        entrySlot_[at] = 2 * u + (flipped ? 1u : 0u);
        ++at;
      }
    }
  };
  // Below this many list entries per thread, starting a thread costs more than it saves.
  constexpr std::size_t kEntriesPerBuildThread = 65536;
  const unsigned workers =
      std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(entries / kEntriesPerBuildThread + 1)));
  if (workers == 1) {
    fillNodes(0, listOf.size());
    return;
  }
  // Cut the nodes into ranges of about equal numbers of entries.
  ThreadGroup pool;
  std::size_t firstNode = 0;
  for (unsigned w = 1; w <= workers; ++w) {
    const std::size_t target = entries * w / workers;
    std::size_t endNode = firstNode;
    while (endNode < listOf.size() && (listBegin_[endNode] < target || w == workers)) ++endNode;
    pool.start(fillNodes, firstNode, endNode);
    firstNode = endNode;
  }
  pool.join();
}

std::size_t SuccessorIndex::findUnique(const TEvent& key, std::size_t hint) const {
  // A list in time order looks up ascending keys: gallop forward from the last
  // one found, which stays in cache; otherwise search the whole range.
  auto first = uniqueEvents_.begin();
  auto last = uniqueEvents_.end();
  if (hint < uniqueEvents_.size() && !(key < uniqueEvents_[hint])) {
    std::size_t step = 1;
    std::size_t low = hint;
    while (hint + step < uniqueEvents_.size() && uniqueEvents_[hint + step] < key) {
      low = hint + step;
      step *= 2;
    }
    first = uniqueEvents_.begin() + static_cast<std::ptrdiff_t>(low);
    last = uniqueEvents_.begin() + static_cast<std::ptrdiff_t>(std::min(hint + step + 1, uniqueEvents_.size()));
  }
  return static_cast<std::size_t>(std::lower_bound(first, last, key) - uniqueEvents_.begin());
}

void SuccessorIndex::successors(uint32_t slot, std::vector<Successor>& out,
                                StampedSet& blocked) const {
  const TEvent e = slotEvent(slot);
  searchList(e, e.node1, e.node2, false, out, blocked);
  searchList(e, e.node2, e.node1, true, out, blocked);
}

void SuccessorIndex::searchList(const TEvent& e, int32_t x, int32_t y, bool secondPass,
                                std::vector<Successor>& out, StampedSet& blocked) const {
  if (x < 0 || static_cast<std::size_t>(x) > maxNodeId()) return;
  const auto first = entryTimeBound_.begin() + static_cast<std::ptrdiff_t>(listBegin_[static_cast<std::size_t>(x)]);
  const auto last = entryTimeBound_.begin() + static_cast<std::ptrdiff_t>(listBegin_[static_cast<std::size_t>(x) + 1]);
  const int64_t t0 = e.time;
  // Entries before the first time past t0 - d (or past t0, without the causal
  // rule) can neither be successors nor block one; the pass ends at the first
  // time past t0 + d.
  const auto begin = std::partition_point(first, last, [&](int64_t bound) {
    return causal_ ? !window::afterRecentPastStart(bound, t0, delta_t_) : bound <= t0;
  });
  const auto end = std::partition_point(begin, last, [&](int64_t bound) {
    return !window::pastWindow(bound, t0, delta_t_);
  });
  if (causal_) blocked.clear();
  for (auto at = static_cast<std::size_t>(begin - entryTimeBound_.begin());
       at < static_cast<std::size_t>(end - entryTimeBound_.begin()); ++at) {
    const int64_t t = entryTime_[at];
    const int32_t v = entryOther_[at];
    if (window::inWindow(t, t0, delta_t_)) {
      if (secondPass && !directed_ && v == e.node1) continue;
      if (causal_ && blocked.contains(static_cast<std::size_t>(v))) continue;
      out.push_back(Successor{entrySlot_[at], x, v});
    } else if (causal_ && v != y && window::inRecentPast(t, t0, delta_t_)) {
      blocked.insert(static_cast<std::size_t>(v));
    }
  }
}
