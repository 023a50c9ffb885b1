#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "network/event.h"

// The per-node event lists of a network, held flat: the entries of node id x
// are listBegin(x) .. listEnd(x), in load order, each giving the event's time,
// the other node and the event's end. Events equal in all three fields are
// one distinct event; distinct event u (numbered in time order) seen from its
// node1 is end 2u, seen from its node2 end 2u + 1.
//
// The same lists read as the ordered map from node id to (time, other node)
// pairs (only nodes with a list are keys), built on first use. Changes made
// through the map form are seen by readers of the map form only.
class NodeEventLists {
 public:
  using Pair = std::pair<int64_t, int32_t>;
  using Map = std::map<int32_t, std::vector<Pair>>;
  using key_type = Map::key_type;
  using mapped_type = Map::mapped_type;
  using value_type = Map::value_type;
  using size_type = Map::size_type;
  using iterator = Map::iterator;
  using const_iterator = Map::const_iterator;

  // One event in one node's list. The fields sit together: a list is read
  // entry by entry, and filled in scattered order.
  struct Entry {
    int64_t time;
    int32_t other;  // the event's other node
    uint32_t end;   // the distinct event and the end it is seen from
  };

  NodeEventLists() = default;
  NodeEventLists(const NodeEventLists& other);
  NodeEventLists(NodeEventLists&& other) noexcept;
  NodeEventLists& operator=(const NodeEventLists& other);
  NodeEventLists& operator=(NodeEventLists&& other) noexcept;
  ~NodeEventLists() = default;

  // Builds the lists of `loaded` (events in load order, node ids >= 0 below
  // `nodeLimit`) and fills `events` with them in (time, node1, node2) order,
  // undirected events with the smaller node first. Uses up to `threads` threads.
  // Releases `loaded` on the way to keep the peak memory low.
  static NodeEventLists build(std::vector<TEvent>&& loaded, bool directed, std::size_t nodeLimit,
                              unsigned threads, std::vector<TEvent>& events);

  // The lists of the oriented events of `directed` (lists built in directed
  // mode, over `events`, the network's time-ordered list) under both of
  // their nodes, in load order, oriented as read: distinct event u is end 2u
  // in its node1's (source's) list and end 2u + 1 in its node2's (target's).
  // Events a->b and b->a at one time are distinct events here.
  static NodeEventLists bothEndsOf(const NodeEventLists& directed, const std::vector<TEvent>& events,
                                   unsigned threads);

  // Flat form.
  // One past the largest node id that has a place (with or without entries).
  std::size_t nodeLimit() const { return listBegin_.empty() ? 0 : listBegin_.size() - 1; }
  // The largest node id of any event, 0 without events.
  int32_t largestNode() const { return largestNode_; }
  std::size_t listBegin(std::size_t node) const { return listBegin_[node]; }
  std::size_t listEnd(std::size_t node) const { return listBegin_[node + 1]; }
  std::size_t entryCount() const { return entries_.size(); }
  const Entry* entries() const { return entries_.data(); }

  // Distinct events: their number and, for each, where its first copy stands
  // in the time-ordered event list (u itself when no event has a copy).
  std::size_t distinctEventCount() const { return distinctEvents_; }
  std::size_t firstCopyOf(std::size_t u) const { return firstCopy_.empty() ? u : firstCopy_[u]; }

  // Map form.
  const Map& map() const;
  operator const Map&() const { return map(); }  // NOLINT: reads as the map it stands for
  // The map form for changing; from then on `edited()` is true.
  Map& editableMap();
  bool edited() const { return edited_; }

  const_iterator begin() const { return map().begin(); }
  const_iterator end() const { return map().end(); }
  iterator begin() { return editableMap().begin(); }
  iterator end() { return editableMap().end(); }
  const_iterator find(int32_t node) const { return map().find(node); }
  iterator find(int32_t node) { return editableMap().find(node); }
  const mapped_type& at(int32_t node) const { return map().at(node); }
  mapped_type& at(int32_t node) { return editableMap().at(node); }
  size_type count(int32_t node) const { return map().count(node); }
  size_type size() const { return map().size(); }
  bool empty() const { return map().empty(); }
  mapped_type& operator[](int32_t node) { return editableMap()[node]; }
  void clear() { editableMap().clear(); }

  friend bool operator==(const NodeEventLists& a, const NodeEventLists& b) { return a.map() == b.map(); }
  friend bool operator==(const NodeEventLists& a, const Map& b) { return a.map() == b; }

 private:
  void buildMap() const;
  // Sizes the lists of `events` (under node1 only when `directed`), their entries not yet written.
  static void sizeLists(NodeEventLists& lists, const std::vector<TEvent>& events, bool directed,
                        std::size_t nodeLimit, unsigned threads);
  static void fillLists(NodeEventLists& lists, const std::vector<TEvent>& events,
                        const std::vector<uint32_t>& distinctOf, bool directed, unsigned threads);

  std::vector<std::size_t> listBegin_;
  // Filled entry by entry right after it is sized: zeroing it first would be
  // a pass over the largest array for nothing.
  template <typename T>
  struct UninitializedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
      using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <typename U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* place) noexcept {
      ::new (static_cast<void*>(place)) U;
    }
    template <typename U, typename... Arguments>
    void construct(U* place, Arguments&&... arguments) {
      ::new (static_cast<void*>(place)) U(std::forward<Arguments>(arguments)...);
    }
  };
  std::vector<Entry, UninitializedAllocator<Entry>> entries_;
  std::size_t distinctEvents_ = 0;
  int32_t largestNode_ = 0;
  std::vector<uint32_t> firstCopy_;  // empty when every event is distinct
  // Directed lists only: each loaded event's distinct event, in load order,
  // from which bothEndsOf lays out the lists under both nodes.
  std::vector<uint32_t> distinctInLoadOrder_;

  mutable std::unique_ptr<Map> map_;
  mutable std::atomic<bool> mapBuilt_{false};
  mutable std::mutex mapMutex_;
  bool edited_ = false;
};
