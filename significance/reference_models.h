#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "network/event.h"
#include "significance/random_stream.h"

namespace evtmotif {

// Randomized reference networks. Each keeps some features of the data exactly
// and draws the rest at random.
enum class ReferenceModel {
  // Every event keeps its pair of nodes; the time stamps are permuted among all
  // events. Keeps the weighted static network and the global activity over
  // time; destroys the temporal correlations between events.
  kTimes,
  // Every link (unordered pair of nodes with events; in a directed network,
  // ordered from source to target) keeps a whole time line of some link: the
  // time lines are permuted among the links. Keeps the static
  // network, each time line and the global activity; destroys the correlations
  // between adjacent links.
  kLinks,
};

// "times" or "links".
const char* modelName(ReferenceModel model);
// "times", "links", or "both" for the two of them in that order; nothing for any other text.
std::optional<std::vector<ReferenceModel>> parseModels(std::string_view text);

// The links of a network and the link of each of its events.
struct LinkIndex {
  std::vector<std::pair<int32_t, int32_t>> ends;  // each link's nodes, smaller id first (directed: source first), by first event
  std::vector<uint32_t> linkOfEvent;              // parallel to the event list
  bool directed = false;                          // a->b and b->a are two links
};

// `events` in time order, as the network lists them; `directed`: links are
// ordered pairs, and an event handed to another link takes its direction.
LinkIndex indexLinks(const std::vector<TEvent>& events, bool directed = false);

// Fills `out` with a randomized form of `events` (time order, ties by node1
// then node2, as the network lists them), in the same order: one pass over the
// events that keeps every position's time, and a sort of each run of equal
// times only. `links` is needed by kLinks alone.
void randomizeEvents(ReferenceModel model, const std::vector<TEvent>& events, const LinkIndex& links,
                     RandomStream& stream, std::vector<TEvent>& out);

}  // namespace evtmotif
