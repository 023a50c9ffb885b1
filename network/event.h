#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>

// One event: two nodes joined at one time stamp. Plain value, copied everywhere.
struct TEvent {
  int64_t time;   // time stamp read from the input, or the snapshot index
  int32_t node1;  // id of the first node
  int32_t node2;  // id of the second node

  // The event order: by time, then node1, then node2. Equal events sit side by
  // side in it, and it makes the order of equal-time events reproducible.
  friend auto operator<=>(const TEvent&, const TEvent&) = default;
};

// Orders events by time alone; events with equal times compare equivalent.
// (The full order of TEvent's operator< also breaks ties by the node ids.)
struct sort_events_pred {
  bool operator()(const TEvent& a, const TEvent& b) const { return a.time < b.time; }
};

// Hash on all three fields, for memo tables keyed by the event itself.
struct TEventHash {
  std::size_t operator()(const TEvent& e) const noexcept {
    uint64_t h = static_cast<uint64_t>(e.time) * 0x9E3779B97F4A7C15ULL;
    h ^= (static_cast<uint64_t>(static_cast<uint32_t>(e.node1)) << 32 |
          static_cast<uint32_t>(e.node2)) + 0x632BE59BD9B4E019ULL + (h << 6) + (h >> 2);
    h ^= h >> 31;
    return static_cast<std::size_t>(h * 0xBF58476D1CE4E5B9ULL);
  }
};
