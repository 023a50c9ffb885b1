/*
 * Counts graphlets in two ways: a plain recursion that grows an event sequence one successor at a
 * time, and a driver that hands the whole network to the merged-state engine and prints its table.
 * The driver does not call the recursion.
 */
#include "counting/lite_graphlet_count.h"

#include <iostream>

#include "counting/count_failure.h"
#include "counting/engine/lite_graphlet_engine.h"
#include "encoding/graphlet_encoding.h"
#include "platform/cpu_count.h"

namespace lite {

// The sequence must hold at least one event, since its last one is read with back(). It is counted
// before the size test, so graphlets of exactly k_max events are included but not extended.
void graphletCountFromPrefix(TemporalNetwork* network, std::vector<TEvent>* prefixG,
                             GraphletCountTable* counts, int32_t n_max, int32_t k_max,
                             int64_t delta_t) {
  const std::string prefixEncoding = encodeGraphlet(*prefixG).encoding;
  ++(*counts)[prefixEncoding];
  if (static_cast<int64_t>(prefixG->size()) >= k_max) return;

  const std::vector<int32_t> prefNodes = getGraphletNodes(*prefixG);
  const TEvent lastEvent = prefixG->back();
  for (const TEvent& next : network->getNextEvents(lastEvent, delta_t)) {
    // A full graphlet may only gain events among its own nodes: with n_max 3 and nodes 1, 2, 3,
    // event (3, 1) is kept and (3, 4) skipped.
    if (static_cast<int64_t>(prefNodes.size()) >= n_max &&
        (!containsNode(next.node1, prefNodes) || !containsNode(next.node2, prefNodes))) {
      continue;
    }
    // Each branch extends its own copy, so sibling successors all start from the same prefix.
    std::vector<TEvent> prefixG2 = *prefixG;
    prefixG2.push_back(next);
    graphletCountFromPrefix(network, &prefixG2, counts, n_max, k_max, delta_t);
  }
}

bool graphletCount(TemporalNetwork* network, int32_t n_max, int32_t k_max, int64_t delta_t,
                   std::ofstream* out, unsigned threads) {
  const evtmotif::CountOptions options{.k_max = k_max,
                                       .n_max = n_max,
                                       .delta_t = delta_t,
                                       .threads = threads != 0 ? threads : evtmotif::availableCpuCount()};
  const evtmotif::CountResult result = countGraphlets(*network, options);
  // Every status but kComplete ends here, before the first line is written.
  if (result.status != evtmotif::CountStatus::kComplete) {
    std::cout << countFailureLine(result.status);
    std::cout.flush();
    return false;
  }
  // The stream's buffer gathers the lines; nothing reads the file during the run.
  for (const auto& [code, count] : result.graphletCounts) *out << code << '\t' << count << '\n';
  return true;
}

}  // namespace lite
