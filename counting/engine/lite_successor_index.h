#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "network/lite_temporal_network.h"

namespace lite {

// The reduced program's network laid out for the counting engine. Each
// distinct event (time, node1, node2) is one slot, as it was stored (the
// reduced successor rule never turns an event round), and slots are in
// (time, node1, node2) order: a successor is strictly later, so it always has
// a larger slot, whatever the order of the input. Node ids are renumbered
// 1..maxNodeId() in ascending order of the input's integers (0 and negative
// ids included); renumbering keeps which nodes are equal, which is all a
// graphlet's code and node limit look at.
class SuccessorIndex {
 public:
  SuccessorIndex(const TemporalNetwork& network, int64_t delta_t);

  struct Successor {
    uint32_t slot;
    uint32_t shared;  // node of the current event in whose list it was found (its node1)
    uint32_t other;   // its node2
  };
  static constexpr uint32_t kSlotsPerRoot = 1;
  struct Scratch {};  // the search needs none

  std::size_t uniqueEventCount() const { return uniqueEvents_.size(); }
  std::size_t slotCount() const { return uniqueEvents_.size(); }
  std::size_t maxNodeId() const { return listBegin_.size() - 2; }
  // How many stored events equal unique event u.
  uint64_t copiesOf(std::size_t u) const { return firstEventOf_[u + 1] - firstEventOf_[u]; }
  // Position of the first copy of unique event u among all events in slot order.
  std::size_t firstEventOf(std::size_t u) const { return firstEventOf_[u]; }
  // The input's id of renumbered node `node`.
  int32_t inputId(uint32_t node) const { return inputIds_[node - 1]; }
  // Unique event u with renumbered node ids.
  const TEvent& uniqueEvent(std::size_t u) const { return uniqueEvents_[u]; }
  int64_t timeOf(std::size_t u) const { return uniqueEvents_[u].time; }
  std::pair<uint32_t, uint32_t> rootNodes(std::size_t u) const {
    return {static_cast<uint32_t>(uniqueEvents_[u].node1), static_cast<uint32_t>(uniqueEvents_[u].node2)};
  }
  Scratch makeScratch() const { return {}; }

  // Appends the successors of `slot` as TemporalNetwork::getNextEvents finds
  // them: every stored copy in the window under its node1, then under its
  // node2; a self loop's one list is searched twice, so it gets every
  // successor twice.
  void successors(uint32_t slot, std::vector<Successor>& out, Scratch& scratch) const;

 private:
  // Appends the entries of `node`'s list in the window after t0, searching
  // from entry `from`, before which no entry is later than t0.
  void searchList(uint32_t node, std::size_t from, int64_t t0, std::vector<Successor>& out) const;

  int64_t delta_t_;
  std::vector<int32_t> inputIds_;          // ascending; node x is inputIds_[x - 1]
  std::vector<TEvent> uniqueEvents_;       // renumbered node ids
  std::vector<std::size_t> firstEventOf_;  // one more entry than uniqueEvents_
  // Per renumbered node x, entries listBegin_[x] .. listBegin_[x+1]: every
  // stored copy of an event whose node1 is x, in slot order, so in time order.
  std::vector<std::size_t> listBegin_;
  std::vector<int64_t> entryTime_;
  std::vector<uint32_t> entryOther_;
  std::vector<uint32_t> entrySlot_;
  // Per unique event u: the first entry of its node1's list and of its
  // node2's list whose slot is after u. Every later entry is at least as
  // late, so a search starts there and touches a cache line or two when the
  // event has no successors.
  std::vector<std::size_t> laterInList1_;
  std::vector<std::size_t> laterInList2_;
};

}  // namespace lite
