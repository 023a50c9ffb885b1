#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A value per small id (a node id, say), all of which become unset at once:
// an entry counts only while its stamp is the current one, so emptying the
// array is one increment instead of a pass over every id. For scratch that is
// filled and emptied once per event.
template <typename Value>
class StampedArray {
 public:
  explicit StampedArray(std::size_t ids = 0) : entries_(ids) {}

  std::size_t size() const { return entries_.size(); }
  // Unsets every entry.
  void clear() { ++current_; }
  bool contains(std::size_t id) const { return entries_[id].stamp == current_; }
  // The value of a set entry.
  const Value& at(std::size_t id) const { return entries_[id].value; }
  void set(std::size_t id, const Value& value) { entries_[id] = Entry{current_, value}; }

 private:
  struct Entry {
    uint64_t stamp = 0;
    [[no_unique_address]] Value value{};
  };

  std::vector<Entry> entries_;
  uint64_t current_ = 1;  // entries start with stamp 0: unset
};

struct NoValue {};

// A set of small ids that empties in one step.
class StampedSet {
 public:
  explicit StampedSet(std::size_t ids = 0) : marks_(ids) {}
  void clear() { marks_.clear(); }
  bool contains(std::size_t id) const { return marks_.contains(id); }
  void insert(std::size_t id) { marks_.set(id, NoValue{}); }

 private:
  StampedArray<NoValue> marks_;
};
