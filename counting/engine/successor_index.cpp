#include "counting/engine/successor_index.h"

#include <algorithm>

#include "network/window.h"
#include "platform/thread_group.h"

SuccessorIndex::SuccessorIndex(const TemporalNetwork& network, int64_t delta_t, bool causal, unsigned threads)
    : SuccessorIndex(network.events, network.adjacency, network.directed, delta_t, causal, threads) {}

SuccessorIndex::SuccessorIndex(const std::vector<TEvent>& events, const NodeEventLists& lists, bool directedLists,
                               int64_t delta_t, bool causal, unsigned threads)
    : delta_t_(delta_t), causal_(causal), directed_(directedLists), events_(events), lists_(lists) {
  // The lists already hold each entry's slot; only lists out of time order
  // need more: the running maxima of their times.
  const std::size_t nodes = lists_.nodeLimit();
  const std::size_t total = lists_.entryCount();
  const NodeEventLists::Entry* entries = lists_.entries();
  // The work is cut by entries, not by nodes: a network of a few hundred
  // nodes may have millions of entries. A part has a few tens of thousands
  // at least: fewer are done faster than a thread starts.
  constexpr std::size_t kFewestPerPart = std::size_t{1} << 15;
  auto partsOf = [&](std::size_t size) {
    return std::clamp<std::size_t>(size / kFewestPerPart, 1, std::max(1u, threads) * std::size_t{4});
  };
  // The node whose list holds entry `at` (lists are laid out node after node).
  auto nodeOfEntry = [&](std::size_t at) {
    std::size_t low = 0;  // the first node whose list ends after `at`
    std::size_t high = nodes;
    while (low < high) {
      const std::size_t middle = low + (high - low) / 2;
      if (lists_.listEnd(middle) <= at) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return low;
  };
  // Runs visit(x, at) for each entry `at` in [begin, end), x the node of its list.
  auto forEachEntry = [&](std::size_t begin, std::size_t end, auto&& visit) {
    if (begin == end) return;
    std::size_t x = nodeOfEntry(begin);
    for (std::size_t at = begin; at < end; ++at) {
      while (lists_.listEnd(x) <= at) ++x;
      visit(x, at);
    }
  };
  const std::size_t entryParts = partsOf(total);
  // Each part's nodes in increasing order; a node whose list spans two parts may be in both.
  std::vector<std::vector<uint32_t>> unordered(entryParts);
  parallel::forEachRange(total, entryParts, threads, [&](std::size_t part, std::size_t begin, std::size_t end) {
    forEachEntry(begin, end, [&](std::size_t x, std::size_t at) {
      if (at == lists_.listBegin(x) || entries[at].time >= entries[at - 1].time) return;
      if (unordered[part].empty() || unordered[part].back() != x) unordered[part].push_back(static_cast<uint32_t>(x));
    });
  });
  std::vector<uint32_t> unorderedNodes;
  for (const auto& part : unordered) {
    for (const uint32_t x : part) {
      if (!unorderedNodes.empty() && unorderedNodes.back() == x) continue;
      unorderedNodes.push_back(x);
    }
  }
  std::size_t boundCount = 0;
  for (const uint32_t x : unorderedNodes) {
    if (boundBegin_.empty()) boundBegin_.assign(nodes, kInTimeOrder);
    boundBegin_[x] = boundCount;
    boundCount += lists_.listEnd(x) - lists_.listBegin(x);
  }
  // Where each end stands in its list, for lists in time order: a search
  // starts at the event itself instead of bisecting its list (a cache miss
  // per step on long lists). An end that is in no list (the second end of a
  // directed event) or in a list out of time order is searched as before.
  const std::size_t ends = 2 * lists_.distinctEventCount();
  if (total < kNotInAList) {
    parallel::resizeTouchingPages(entryOfEnd_, ends, threads);
    parallel::forEachRange(ends, partsOf(ends), threads, [&](std::size_t, std::size_t begin, std::size_t end) {
      std::fill(entryOfEnd_.begin() + static_cast<std::ptrdiff_t>(begin),
                entryOfEnd_.begin() + static_cast<std::ptrdiff_t>(end), kNotInAList);
    });
    // Each end is in one list, so parts of the entries write apart.
    parallel::forEachRange(total, entryParts, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
      forEachEntry(begin, end, [&](std::size_t x, std::size_t at) {
        if (boundBegin_.empty() || boundBegin_[x] == kInTimeOrder) entryOfEnd_[entries[at].end] = static_cast<uint32_t>(at);
      });
    });
  }
  bounds_.resize(boundCount);
  for (const uint32_t x : unorderedNodes) {
    int64_t bound = INT64_MIN;
    std::size_t out = boundBegin_[x];
    for (std::size_t at = lists_.listBegin(x); at < lists_.listEnd(x); ++at) {
      bound = std::max(bound, entries[at].time);
      bounds_[out++] = bound;
    }
  }
}

void SuccessorIndex::successors(uint32_t slot, std::vector<Successor>& out, StampedSet& blocked) const {
  const TEvent e = slotEvent(slot);
  // Slot 2u + k is seen from its node1, whose list holds end 2u + k; its node2's list holds the other end.
  searchList(e, e.node1, e.node2, false, slot, out, blocked);
  searchList(e, e.node2, e.node1, true, slot ^ 1u, out, blocked);
}

void SuccessorIndex::searchList(const TEvent& e, int32_t x, int32_t y, bool secondPass, uint32_t ownEnd,
                                std::vector<Successor>& out, StampedSet& blocked) const {
  if (x < 0 || static_cast<std::size_t>(x) >= lists_.nodeLimit()) return;
  const auto node = static_cast<std::size_t>(x);
  const std::size_t listBegin = lists_.listBegin(node);
  const std::size_t size = lists_.listEnd(node) - listBegin;
  const NodeEventLists::Entry* entries = lists_.entries() + listBegin;
  const int64_t t0 = e.time;
  // Entries before the first time past t0 - d (or past t0, without the causal
  // rule) can neither be successors nor block one; the pass ends at the first
  // time past t0 + d.
  auto beforeStart = [&](int64_t bound) {
    return causal_ ? !window::afterRecentPastStart(bound, t0, delta_t_) : bound <= t0;
  };
  auto notPastWindow = [&](int64_t bound) { return !window::pastWindow(bound, t0, delta_t_); };
  std::size_t begin = 0;
  std::size_t end = 0;
  const uint32_t own = entryOfEnd_.empty() ? kNotInAList : entryOfEnd_[ownEnd];
  if (own != kNotInAList) {
    // The list is in time order: the entries that matter lie around the
    // event's own entry, those of the recent past (or of its own time) just
    // before it, the window just after it.
    begin = own - listBegin;
    if (causal_) {
      while (begin > 0 && !beforeStart(entries[begin - 1].time)) --begin;
    } else {
      // Other events at t0 itself may follow (a snapshot holds many): gallop
      // over them, so that a long run costs a few steps.
      std::size_t step = 1;
      while (begin + step < size && beforeStart(entries[begin + step].time)) {
        begin += step;
        step *= 2;
      }
      begin = static_cast<std::size_t>(
          std::partition_point(entries + begin, entries + std::min(begin + step, size),
                               [&](const NodeEventLists::Entry& entry) { return beforeStart(entry.time); }) -
          entries);
    }
    end = begin;
    while (end < size && notPastWindow(entries[end].time)) ++end;
  } else if (boundBegin_.empty() || boundBegin_[node] == kInTimeOrder) {
    const NodeEventLists::Entry* first = std::partition_point(
        entries, entries + size, [&](const NodeEventLists::Entry& entry) { return beforeStart(entry.time); });
    const NodeEventLists::Entry* last = std::partition_point(
        first, entries + size, [&](const NodeEventLists::Entry& entry) { return notPastWindow(entry.time); });
    begin = static_cast<std::size_t>(first - entries);
    end = static_cast<std::size_t>(last - entries);
  } else {
    const int64_t* bounds = bounds_.data() + boundBegin_[node];
    const int64_t* first = std::partition_point(bounds, bounds + size, beforeStart);
    begin = static_cast<std::size_t>(first - bounds);
    end = static_cast<std::size_t>(std::partition_point(first, bounds + size, notPastWindow) - bounds);
  }
  if (causal_) blocked.clear();
  for (std::size_t at = begin; at < end; ++at) {
    const int64_t t = entries[at].time;
    const int32_t v = entries[at].other;
    if (window::inWindow(t, t0, delta_t_)) {
      if (secondPass && !directed_ && v == e.node1) continue;
      if (causal_ && blocked.contains(static_cast<std::size_t>(v))) continue;
      out.push_back(Successor{entries[at].end, x, v});
    } else if (causal_ && v != y && window::inRecentPast(t, t0, delta_t_)) {
      blocked.insert(static_cast<std::size_t>(v));
    }
  }
}
