#pragma once

#include <cstdint>
#include <vector>

#include "counting/engine/stamped_array.h"
#include "network/temporal_network.h"

// The network laid out for the counting engine. Each distinct event (time,
// node1, node2) appears once, in time order; a "slot" is such an event seen
// from one of its nodes: slot 2u is unique event u as (time, node1, node2),
// slot 2u+1 as (time, node2, node1). Successors are found from the network's
// flat per-node lists with exactly the rules of TemporalNetwork::getNextEvents,
// without its memo, so any number of threads can search at once. The index
// reads the network as loaded and must not outlive it.
class SuccessorIndex {
 public:
  // Built with up to `threads` threads from the network's event list and per-node lists.
  SuccessorIndex(const TemporalNetwork& network, int64_t delta_t, bool causal, unsigned threads = 1);
  // The same over time-ordered `events` and their per-node `lists`, which
  // hold every event under both of its nodes (`directedLists` false) or under
  // node1 only. Both must outlive the index.
  SuccessorIndex(const std::vector<TEvent>& events, const NodeEventLists& lists, bool directedLists, int64_t delta_t,
                 bool causal, unsigned threads);

  struct Successor {
    uint32_t slot;
    int32_t shared;  // node of the current event (node1 of the successor)
    int32_t other;   // the successor's other node
  };

  std::size_t uniqueEventCount() const { return lists_.distinctEventCount(); }
  std::size_t slotCount() const { return 2 * lists_.distinctEventCount(); }
  const TEvent& uniqueEvent(std::size_t u) const { return events_[lists_.firstCopyOf(u)]; }
  // How many events of the network's list equal unique event u.
  uint64_t copiesOf(std::size_t u) const { return lists_.firstCopyOf(u + 1) - lists_.firstCopyOf(u); }
  // Position of the first copy of unique event u in the network's event list.
  std::size_t firstEventOf(std::size_t u) const { return lists_.firstCopyOf(u); }
  std::size_t maxNodeId() const { return static_cast<std::size_t>(lists_.largestNode()); }

  // The slot as an event, oriented as the successor search sees it.
  TEvent slotEvent(uint32_t slot) const {
    const TEvent& e = uniqueEvent(slot / 2);
    return (slot & 1u) == 0 ? e : TEvent{e.time, e.node2, e.node1};
  }

  // Appends the successors of `slot` to `out`, in the order getNextEvents
  // returns them. `blocked` is scratch of maxNodeId()+1 ids owned by the
  // calling thread.
  void successors(uint32_t slot, std::vector<Successor>& out, StampedSet& blocked) const;

 private:
  // Appends the successors found in node x's list, which holds end `ownEnd` of the event.
  void searchList(const TEvent& e, int32_t x, int32_t y, bool secondPass, uint32_t ownEnd,
                  std::vector<Successor>& out, StampedSet& blocked) const;

  int64_t delta_t_;
  bool causal_;
  bool directed_;
  const std::vector<TEvent>& events_;
  const NodeEventLists& lists_;
  // A list not in time order is searched by the running maximum of its
  // times, which bisection can use: boundBegin_[x] is where node x's maxima
  // start in bounds_, or kInTimeOrder when its times serve as they are.
  static constexpr std::size_t kInTimeOrder = SIZE_MAX;
  std::vector<std::size_t> boundBegin_;
  std::vector<int64_t> bounds_;
  // Per end (slot number) of each distinct event: its entry's place among
  // all entries, or kNotInAList. Empty when the places do not fit 32 bits.
  static constexpr uint32_t kNotInAList = UINT32_MAX;
  std::vector<uint32_t> entryOfEnd_;
};
