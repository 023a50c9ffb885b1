#include "counting/lite_graphlet_count.h"

#include "encoding/graphlet_encoding.h"

namespace lite {

void graphletCountFromPrefix(TemporalNetwork* network, std::vector<TEvent>* prefixG,
                             GraphletCountTable* counts, int32_t n_max, int32_t k_max,
                             int64_t delta_t) {
  const std::string prefixEncoding = encodeGraphlet(*prefixG).encoding;
  ++(*counts)[prefixEncoding];
  if (static_cast<int64_t>(prefixG->size()) >= k_max) return;

  const std::vector<int32_t> prefNodes = getGraphletNodes(*prefixG);
  const TEvent lastEvent = prefixG->back();
  for (const TEvent& next : network->getNextEvents(lastEvent, delta_t)) {
    if (static_cast<int64_t>(prefNodes.size()) >= n_max &&
        (!containsNode(next.node1, prefNodes) || !containsNode(next.node2, prefNodes))) {
      continue;
    }
    std::vector<TEvent> prefixG2 = *prefixG;
    prefixG2.push_back(next);
    graphletCountFromPrefix(network, &prefixG2, counts, n_max, k_max, delta_t);
  }
}

void graphletCount(TemporalNetwork* network, int32_t n_max, int32_t k_max, int64_t delta_t,
                   std::ofstream* out) {
  GraphletCountTable counts;
  for (const TEvent& event : network->getEvents()) {
    std::vector<TEvent> prefixG{event};
    graphletCountFromPrefix(network, &prefixG, &counts, n_max, k_max, delta_t);
  }
  // The stream's buffer gathers the lines; nothing reads the file during the run.
  for (const auto& [code, count] : counts) *out << code << '\t' << count << '\n';
}

}  // namespace lite
