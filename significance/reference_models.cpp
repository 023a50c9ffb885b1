#include "significance/reference_models.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

namespace evtmotif {

namespace {

// Restores the network's order of events with equal times. The models keep
// every time in its position, so only these runs can be out of order.
void orderEqualTimes(std::vector<TEvent>& events) {
  const auto byNodes = [](const TEvent& a, const TEvent& b) {
    return std::tie(a.node1, a.node2) < std::tie(b.node1, b.node2);
  };
  for (auto first = events.begin(); first != events.end();) {
    auto last = first + 1;
    while (last != events.end() && last->time == first->time) ++last;
    if (last - first > 1) std::sort(first, last, byNodes);
    first = last;
  }
}

// A uniform permutation of the time stamps among the events has the same law
// as a uniform permutation of the node pairs among the time stamps; permuting
// the pairs leaves the times in order.
void permuteTimes(const std::vector<TEvent>& events, RandomStream& stream, std::vector<TEvent>& out) {
  out = events;
  for (std::size_t i = out.size(); i > 1; --i) {
    const auto j = static_cast<std::size_t>(randomBelow(stream, i));
    std::swap(out[i - 1].node1, out[j].node1);
    std::swap(out[i - 1].node2, out[j].node2);
  }
}

// Link l hands its time line to link target[l]: every event of l becomes an
// event of target[l] at the same time and in the same position. An event
// written from the larger to the smaller id stays written that way round; a
// directed event goes the way of its new link.
void permuteTimeLines(const std::vector<TEvent>& events, const LinkIndex& links, RandomStream& stream,
                      std::vector<TEvent>& out) {
  const std::vector<uint32_t> target = randomPermutation(stream, static_cast<uint32_t>(links.ends.size()));
  out.resize(events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    const TEvent& event = events[i];
    const auto [smaller, larger] = links.ends[target[links.linkOfEvent[i]]];
    if (links.directed) {
      out[i] = TEvent{event.time, smaller, larger};
      continue;
    }
    out[i] = event.node1 <= event.node2 ? TEvent{event.time, smaller, larger} : TEvent{event.time, larger, smaller};
  }
}

}  // namespace

const char* modelName(ReferenceModel model) { return model == ReferenceModel::kTimes ? "times" : "links"; }

std::optional<std::vector<ReferenceModel>> parseModels(std::string_view text) {
  if (text == "times") return std::vector{ReferenceModel::kTimes};
  if (text == "links") return std::vector{ReferenceModel::kLinks};
  if (text == "both") return std::vector{ReferenceModel::kTimes, ReferenceModel::kLinks};
  return std::nullopt;
}

LinkIndex indexLinks(const std::vector<TEvent>& events, bool directed) {
  if (events.size() > UINT32_MAX) throw std::length_error("too many events to index their links");
  LinkIndex links;
  links.directed = directed;
  links.linkOfEvent.reserve(events.size());
  std::unordered_map<uint64_t, uint32_t> linkOfPair;
  for (const TEvent& event : events) {
    const int32_t smaller = directed ? event.node1 : std::min(event.node1, event.node2);
    const int32_t larger = directed ? event.node2 : std::max(event.node1, event.node2);
    const uint64_t key = static_cast<uint64_t>(static_cast<uint32_t>(smaller)) << 32 | static_cast<uint32_t>(larger);
    const auto [entry, added] = linkOfPair.try_emplace(key, static_cast<uint32_t>(links.ends.size()));
    if (added) links.ends.emplace_back(smaller, larger);
    links.linkOfEvent.push_back(entry->second);
  }
  return links;
}

void randomizeEvents(ReferenceModel model, const std::vector<TEvent>& events, const LinkIndex& links,
                     RandomStream& stream, std::vector<TEvent>& out) {
  if (model == ReferenceModel::kTimes) {
    permuteTimes(events, stream, out);
  } else {
    permuteTimeLines(events, links, stream, out);
  }
  orderEqualTimes(out);
}

}  // namespace evtmotif
