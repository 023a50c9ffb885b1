#include "network/temporal_network.h"
#include "network/text_parsing.h"

#include <algorithm>
#include <tuple>

bool ONLY_CAUSAL_EVENTS = false;

void TemporalNetwork::buildEventCache() {
  if (!events.empty()) return;
  for (const auto& [node, neighbours] : adjacency) {
    for (const auto& [time, other] : neighbours) {
      // Undirected events are stored twice; emit each once, from its smaller node.
      if (!directed && node >= other) continue;
      events.push_back(TEvent{time, node, other});
    }
  }
  // Ties in time are broken by the node ids so that the order is reproducible
  // and equal events sit side by side.
  std::sort(events.begin(), events.end(), [](const TEvent& a, const TEvent& b) {
    return std::tie(a.time, a.node1, a.node2) < std::tie(b.time, b.node1, b.node2);
  });
}

std::vector<TEvent> TemporalNetwork::getEvents() {
  buildEventCache();
  return events;
}

std::size_t TemporalNetwork::getEventCount() {
  buildEventCache();
  return events.size();
}

std::vector<std::string> split(const std::string& text, char separator) { return text::splitItems(text, separator); }
