#include "network/temporal_network.h"
#include "network/text_parsing.h"

#include <algorithm>

bool ONLY_CAUSAL_EVENTS = false;

void TemporalNetwork::store(std::vector<TEvent>&& loaded, std::size_t nodeLimit, unsigned threads) {
  adjacency = NodeEventLists::build(std::move(loaded), directed, nodeLimit, threads, events);
}

void TemporalNetwork::buildEventCache() {
  // The list is built with the network; only lists changed through the map
  // form of an empty network can still give one.
  if (!events.empty() || !adjacency.edited()) return;
  std::vector<TEvent> loaded;
  int32_t largest = 0;
  for (const auto& [node, neighbours] : adjacency.map()) {
    for (const auto& [time, other] : neighbours) {
      // Undirected events are stored twice; take each once, from its smaller node.
      if (!directed && node >= other) continue;
      if (node < 0 || other < 0) continue;
      loaded.push_back(TEvent{time, node, other});
      largest = std::max({largest, node, other});
    }
  }
  NodeEventLists::build(std::move(loaded), directed, static_cast<std::size_t>(largest) + 1, 1, events);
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
