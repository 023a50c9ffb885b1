#pragma once

#include <cstdint>
#include <vector>

#include "counting/engine/stamped_array.h"
#include "network/temporal_network.h"

// The network laid out for the counting engine. Each distinct event (time,
// node1, node2) appears once, in time order; a "slot" is such an event seen
// from one of its nodes: slot 2u is unique event u as (time, node1, node2),
// slot 2u+1 as (time, node2, node1). Successors are found from flat per-node
// lists with exactly the rules of TemporalNetwork::getNextEvents, without its
// memo, so any number of threads can search at once.
class SuccessorIndex {
 public:
  // Built with up to `threads` threads, from the network's event list (built
  // at load end) and per-node lists.
  SuccessorIndex(const TemporalNetwork& network, int64_t delta_t, bool causal, unsigned threads = 1);

  struct Successor {
    uint32_t slot;
    int32_t shared;  // node of the current event (node1 of the successor)
    int32_t other;   // the successor's other node
  };

  std::size_t uniqueEventCount() const { return uniqueEvents_.size(); }
  std::size_t slotCount() const { return 2 * uniqueEvents_.size(); }
  const TEvent& uniqueEvent(std::size_t u) const { return uniqueEvents_[u]; }
  // How many events of the network's list equal unique event u.
  uint64_t copiesOf(std::size_t u) const { return firstEventOf_[u + 1] - firstEventOf_[u]; }
  // Position of the first copy of unique event u in the network's event list.
  std::size_t firstEventOf(std::size_t u) const { return firstEventOf_[u]; }
  std::size_t maxNodeId() const { return listBegin_.size() - 2; }

  // The slot as an event, oriented as the successor search sees it.
  TEvent slotEvent(uint32_t slot) const {
    const TEvent& e = uniqueEvents_[slot / 2];
    return (slot & 1u) == 0 ? e : TEvent{e.time, e.node2, e.node1};
  }

  // Appends the successors of `slot` to `out`, in the order getNextEvents
  // returns them. `blocked` is scratch of maxNodeId()+1 ids owned by the
  // calling thread.
  void successors(uint32_t slot, std::vector<Successor>& out, StampedSet& blocked) const;

 private:
  // Position of `key` among the unique events; `hint` is where the search may start.
  std::size_t findUnique(const TEvent& key, std::size_t hint) const;
  void searchList(const TEvent& e, int32_t x, int32_t y, bool secondPass,
                  std::vector<Successor>& out, StampedSet& blocked) const;

  int64_t delta_t_;
  bool causal_;
  bool directed_;
  std::vector<TEvent> uniqueEvents_;
  std::vector<std::size_t> firstEventOf_;  // one more entry than uniqueEvents_
  // Per node id x, entries listBegin_[x] .. listBegin_[x+1] mirror adjacency[x] in order.
  std::vector<std::size_t> listBegin_;
  std::vector<int64_t> entryTime_;
  // Running maximum of the times of the list up to each entry: equal to the
  // times when the list is in time order, and searchable by bisection either way.
  std::vector<int64_t> entryTimeBound_;
  std::vector<int32_t> entryOther_;
  std::vector<uint32_t> entrySlot_;
};
