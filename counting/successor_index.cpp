/*
 * Flattens a network into arrays for the successor search. The constructor removes repeated
 * events, then lays the per-node lists end to end, tying each entry to its distinct event and the
 * side it is seen from. A search then scans the lists of the event's two nodes, bisecting on
 * running maxima of the times to find where to start and stop.
 */
#include "counting/successor_index.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>

#include "network/window.h"

namespace {

// The order must match that of the event list, because the constructor bisects the distinct events
// with it.
bool tripleLess(const TEvent& a, const TEvent& b) {
  return std::tie(a.time, a.node1, a.node2) < std::tie(b.time, b.node1, b.node2);
}

}  // namespace

SuccessorIndex::SuccessorIndex(TemporalNetwork& network, int64_t delta_t, bool causal)
    : delta_t_(delta_t), causal_(causal), directed_(network.directed) {
  network.getEventCount();  // builds the time-ordered list
  const std::vector<TEvent>& events = network.events;
  // The event list is sorted by (time, node1, node2), so copies sit together.
  for (std::size_t i = 0; i < events.size(); ++i) {
    // Events A, A, B give distinct events A, B and first positions 0, 2; the closing 3 added after
    // the loop lets the copies of B be found as 3 - 2 = 1.
    if (i == 0 || !(events[i] == events[i - 1])) {
      uniqueEvents_.push_back(events[i]);
      firstEventOf_.push_back(i);
    }
  }
  firstEventOf_.push_back(events.size());
  // A slot is 2u or 2u+1 in 32 bits, so u has to stay below 2^31.
  if (uniqueEvents_.size() >= (std::size_t{1} << 31)) {
    throw std::length_error("too many distinct events for the counting engine");
  }

  int32_t maxId = 0;
  std::size_t entries = 0;
  for (const auto& [node, list] : network.adjacency) {
    maxId = std::max(maxId, node);
    for (const auto& [time, other] : list) maxId = std::max(maxId, other);
    entries += list.size();
  }
  // One start for each id from 0 to maxId, plus a closing end, so node x's entries are always
  // [listBegin_[x], listBegin_[x + 1]).
  listBegin_.assign(static_cast<std::size_t>(maxId) + 2, 0);
  entryTime_.reserve(entries);
  entryTimeBound_.reserve(entries);
  entryOther_.reserve(entries);
  entrySlot_.reserve(entries);
  auto list = network.adjacency.begin();
  for (int32_t x = 0; x <= maxId; ++x) {
    listBegin_[static_cast<std::size_t>(x)] = entryTime_.size();
    // The iterator moves on only when its node is reached, so the adjacency has to run in
    // ascending order of non-negative ids. A node without a list gets an empty range.
    if (list == network.adjacency.end() || list->first != x) continue;
    int64_t bound = INT64_MIN;
    for (const auto& [time, other] : list->second) {
      // Times 5, 3, 8 give bounds 5, 5, 8: these never fall, so they can be bisected even where
      // the times cannot.
      bound = std::max(bound, time);
      // Undirected events are kept once, from the smaller node; the entry in
      // the larger node's list is the same event seen from the other end.
      const bool flipped = !directed_ && x > other;
      const TEvent key = flipped ? TEvent{time, other, x} : TEvent{time, x, other};
      const auto found = std::lower_bound(uniqueEvents_.begin(), uniqueEvents_.end(), key, tripleLess);
      const auto u = static_cast<uint32_t>(found - uniqueEvents_.begin());
      entryTime_.push_back(time);
      entryTimeBound_.push_back(bound);
      entryOther_.push_back(other);
      // If undirected event (2, 5) is distinct event 4, node 2's entry gets slot 8 and node 5's
      // gets slot 9.
      entrySlot_.push_back(2 * u + (flipped ? 1u : 0u));
    }
    ++list;
  }
  listBegin_[static_cast<std::size_t>(maxId) + 1] = entryTime_.size();
}

// Appends node1's finds before node2's and does not clear `out`. With the causal rule,
// `blockedStamp` needs an element for each id up to maxNodeId().
void SuccessorIndex::successors(uint32_t slot, std::vector<Successor>& out,
                                std::vector<uint64_t>& blockedStamp, uint64_t& stamp) const {
  const TEvent e = slotEvent(slot);
  searchList(e, e.node1, e.node2, false, out, blockedStamp, stamp);
  searchList(e, e.node2, e.node1, true, out, blockedStamp, stamp);
}

void SuccessorIndex::searchList(const TEvent& e, int32_t x, int32_t y, bool secondPass,
                                std::vector<Successor>& out, std::vector<uint64_t>& blockedStamp,
                                uint64_t& stamp) const {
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
  // A new stamp empties the blocked set without touching the array, and keeps one list's blocks
  // from reaching the other pass.
  if (causal_) ++stamp;
  for (auto at = static_cast<std::size_t>(begin - entryTimeBound_.begin());
       at < static_cast<std::size_t>(end - entryTimeBound_.begin()); ++at) {
    const int64_t t = entryTime_[at];
    const int32_t v = entryOther_[at];
    // The bounds only frame the range; in a list out of time order an entry inside it can still
    // lie outside the window, so each time is tested itself.
    if (window::inWindow(t, t0, delta_t_)) {
      // An undirected event between the same two nodes is in both lists, and the first pass has
      // already handled it.
      if (secondPass && !directed_ && v == e.node1) continue;
      if (causal_ && blockedStamp[static_cast<std::size_t>(v)] == stamp) continue;
      out.push_back(Successor{entrySlot_[at], x, v});
    } else if (causal_ && v != y && window::inRecentPast(t, t0, delta_t_)) {
      // For event (1, 2) at time 10 with delta 5, an entry of node 1 with node 3 at time 8 blocks
      // a later one with 3 at 12, but not one with 4 at 13. Earlier contacts with y itself do not
      // block.
      blockedStamp[static_cast<std::size_t>(v)] = stamp;
    }
  }
}
