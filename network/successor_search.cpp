#include <unordered_set>

#include "network/temporal_network.h"
#include "network/window.h"

namespace {

// One pass of the search over the (time, other node) pairs of x's list, in
// list order. `y` is the other node of e.
template <typename Pairs>
void searchList(const Pairs& pairs, const TEvent& e, int32_t x, int32_t y, bool secondPass, bool directed,
                int64_t delta_t, std::vector<TEvent>& result) {
  const int64_t t0 = e.time;
  // Neighbours that x met shortly before e: later x-v events are not causal
  // successors. Blocking works within this one list only.
  std::unordered_set<int32_t> blocked;
  for (const auto& [t, v] : pairs) {
    if (window::inWindow(t, t0, delta_t)) {
      // An event between the two nodes of e was already taken from node1's list.
      if (secondPass && !directed && v == e.node1) continue;
      if (ONLY_CAUSAL_EVENTS && blocked.count(v) != 0) continue;
      result.push_back(TEvent{t, x, v});
    } else if (ONLY_CAUSAL_EVENTS && v != y && window::inRecentPast(t, t0, delta_t)) {
      blocked.insert(v);
    } else if (window::pastWindow(t, t0, delta_t)) {
      // Lists are in load order; time-ordered input makes this the end of the window.
      break;
    }
  }
}

// The pairs of one node's flat list, read in place.
struct FlatPairs {
  const NodeEventLists::Entry* first;
  const NodeEventLists::Entry* last;

  struct Iterator {
    const NodeEventLists::Entry* entry;
    std::pair<int64_t, int32_t> operator*() const { return {entry->time, entry->other}; }
    Iterator& operator++() {
      ++entry;
      return *this;
    }
    bool operator!=(const Iterator& end) const { return entry != end.entry; }
  };
  Iterator begin() const { return Iterator{first}; }
  Iterator end() const { return Iterator{last}; }
};

}  // namespace

std::vector<TEvent> TemporalNetwork::getNextEvents(TEvent e, int64_t delta_t) {
  auto cached = nextEventsCache.find(e);
  if (cached != nextEventsCache.end()) return cached->second;

  std::vector<TEvent> result;
  // Pass 1 searches the list of node1, pass 2 that of node2.
  const int32_t passNode[2] = {e.node1, e.node2};
  const int32_t otherNode[2] = {e.node2, e.node1};
  for (int pass = 0; pass < 2; ++pass) {
    const int32_t x = passNode[pass];
    if (adjacency.edited()) {
      // Lists changed through the map form are searched there.
      auto list = adjacency.map().find(x);
      if (list == adjacency.map().end()) continue;
      searchList(list->second, e, x, otherNode[pass], pass == 1, directed, delta_t, result);
      continue;
    }
    if (x < 0 || static_cast<std::size_t>(x) >= adjacency.nodeLimit()) continue;
    const auto node = static_cast<std::size_t>(x);
    const FlatPairs pairs{adjacency.entries() + adjacency.listBegin(node), adjacency.entries() + adjacency.listEnd(node)};
    searchList(pairs, e, x, otherNode[pass], pass == 1, directed, delta_t, result);
  }
  return nextEventsCache.emplace(e, std::move(result)).first->second;
}
