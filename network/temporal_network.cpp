#include "network/temporal_network.h"
#include "network/text_parsing.h"

#include <algorithm>

bool ONLY_CAUSAL_EVENTS = false;

namespace {

// Sorts events listed by node1 ascending into (time, node1, node2) order. When
// the times span a range not much larger than the number of events, a stable
// counting sort by time keeps node1 ascending within each time, and only runs
// of equal (time, node1) still need their node2 ordered.
void sortEvents(std::vector<TEvent>& events) {
  if (events.size() < 2) return;
  const auto [first, last] = std::minmax_element(events.begin(), events.end(), sort_events_pred{});
  const uint64_t range = static_cast<uint64_t>(last->time) - static_cast<uint64_t>(first->time);
  if (range >= 2 * static_cast<uint64_t>(events.size())) {
    std::sort(events.begin(), events.end());
    return;
  }
  const int64_t base = first->time;
  std::vector<std::size_t> start(static_cast<std::size_t>(range) + 2, 0);
  for (const TEvent& e : events) ++start[static_cast<std::size_t>(static_cast<uint64_t>(e.time - base)) + 1];
  for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
  std::vector<TEvent> sorted(events.size());
  for (const TEvent& e : events) sorted[start[static_cast<std::size_t>(static_cast<uint64_t>(e.time - base))]++] = e;
  for (std::size_t i = 0; i < sorted.size();) {
    std::size_t j = i + 1;
    while (j < sorted.size() && sorted[j].time == sorted[i].time && sorted[j].node1 == sorted[i].node1) ++j;
    if (j - i > 1) {
      std::sort(sorted.begin() + static_cast<std::ptrdiff_t>(i), sorted.begin() + static_cast<std::ptrdiff_t>(j),
                [](const TEvent& a, const TEvent& b) { return a.node2 < b.node2; });
    }
    i = j;
  }
  events.swap(sorted);
}

}  // namespace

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
  sortEvents(events);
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
