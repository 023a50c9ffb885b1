#include <unordered_set>

#include "network/temporal_network.h"
#include "network/window.h"

std::vector<TEvent> TemporalNetwork::getNextEvents(TEvent e, int64_t delta_t) {
  auto cached = nextEventsCache.find(e);
  if (cached != nextEventsCache.end()) return cached->second;

  const int64_t t0 = e.time;
  std::vector<TEvent> result;
  // Pass 1 searches the list of node1, pass 2 that of node2.
  const int32_t passNode[2] = {e.node1, e.node2};
  const int32_t otherNode[2] = {e.node2, e.node1};
  for (int pass = 0; pass < 2; ++pass) {
    const int32_t x = passNode[pass];
    const int32_t y = otherNode[pass];
    auto list = adjacency.find(x);
    if (list == adjacency.end()) continue;
    // Neighbours that x met shortly before e: later x-v events are not causal
    // successors. Blocking works within this one list only.
    std::unordered_set<int32_t> blocked;
    for (const auto& [t, v] : list->second) {
      if (window::inWindow(t, t0, delta_t)) {
        // An event between the two nodes of e was already taken from node1's list.
        if (pass == 1 && !directed && v == e.node1) continue;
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
  return nextEventsCache.emplace(e, std::move(result)).first->second;
}
