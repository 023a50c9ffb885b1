#include "counting/graphlet_count_from_prefix.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace {

// Reads a node code of one or two digits from the front of `text`, no leading zero.
std::optional<int32_t> readCode(std::string_view text, std::size_t digits) {
  if (text.size() < digits || text[0] == '0') return std::nullopt;
  int32_t value = 0;
  for (std::size_t i = 0; i < digits; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

// Splits a code text into events. Every event after the first brings at most
// one new node, whose code is one more than the largest so far; this fixes how
// multi-digit codes are read.
int32_t countEvents(std::string_view text, int32_t largest) {
  if (text.empty()) return 0;
  for (std::size_t lowDigits = 1; lowDigits <= 2; ++lowDigits) {
    const auto low = readCode(text, lowDigits);
    if (!low || *low > std::max(largest, 1)) continue;
    for (std::size_t highDigits = 1; highDigits <= 2; ++highDigits) {
      const auto high = readCode(text.substr(lowDigits), highDigits);
      if (!high || *high < *low || *high > std::max(largest, 1) + 1) continue;
      const int32_t rest = countEvents(text.substr(lowDigits + highDigits), std::max(largest, *high));
      if (rest >= 0) return rest + 1;
    }
  }
  return -1;
}

void extendAndCount(TemporalNetwork* network, TEvent event, encoding_nodeCodes prefixEncoding,
                    int32_t prefixEvents, GraphletCountTable* counts,
                    OrbitCountTable* orbitCounts, int32_t n_max, int32_t k_max,
                    int64_t delta_t) {
  const encoding_nodeCodes extended = encodeGraphletFromPrefix(std::move(prefixEncoding), event);
  const int32_t events = prefixEvents + 1;
  ++(*counts)[extended.encoding];
  if (orbitCounts != nullptr) {
    for (const auto& [node, code] : extended.nodeCodes) {
      ++(*orbitCounts)[{node, orbitKey(extended.encoding, code, static_cast<int64_t>(extended.nodeCodes.size()))}];
    }
  }
  if (events >= k_max) return;

  const auto nodeCount = static_cast<int64_t>(extended.nodeCodes.size());
  for (const TEvent& next : network->getNextEvents(event, delta_t)) {
    if (nodeCount >= n_max && (extended.nodeCodes.count(next.node1) == 0 ||
                               extended.nodeCodes.count(next.node2) == 0)) {
      continue;
    }
    extendAndCount(network, next, extended, events, counts, orbitCounts, n_max, k_max, delta_t);
  }
}

}  // namespace

int32_t encodedEventCount(const encoding_nodeCodes& graphlet) {
  // Up to nine nodes every event writes exactly two characters.
  if (graphlet.nodeCodes.size() <= 9) return static_cast<int32_t>(graphlet.encoding.size() / 2);
  return countEvents(graphlet.encoding, 0);
}

void graphletCountFromPrefix(TemporalNetwork* network, TEvent event,
                             encoding_nodeCodes prefixEncoding, GraphletCountTable* counts,
                             OrbitCountTable* orbitCounts, int32_t n_max, int32_t k_max,
                             int64_t delta_t) {
  const int32_t prefixEvents = encodedEventCount(prefixEncoding);
  extendAndCount(network, event, std::move(prefixEncoding), prefixEvents, counts, orbitCounts,
                 n_max, k_max, delta_t);
}
