#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

// A value per small id (a node id, say), all of which become unset at once:
// an entry counts only while its stamp is the current one, so emptying the
// array is one increment instead of a pass over every id. For scratch that is
// filled and emptied once per event.
//
// The entries start as zero bytes (stamp 0: unset) from calloc, which maps
// fresh zero pages for a large array: a thread pays in time and memory only
// for the pages of the ids it touches, not for every id of the network.
template <typename Value>
class StampedArray {
  static_assert(std::is_trivially_copyable_v<Value>, "entries are made of zero bytes");

 public:
  explicit StampedArray(std::size_t ids = 0)
      : entries_(ids == 0 ? nullptr : static_cast<Entry*>(std::calloc(ids, sizeof(Entry)))), size_(ids) {
    if (ids != 0 && entries_ == nullptr) throw std::bad_alloc();
  }

  std::size_t size() const { return size_; }
  // Unsets every entry.
  void clear() { ++current_; }
  bool contains(std::size_t id) const { return entries_[id].stamp == current_; }
  // The value of a set entry.
  const Value& at(std::size_t id) const { return entries_[id].value; }
  void set(std::size_t id, const Value& value) {
    entries_[id].stamp = current_;
    entries_[id].value = value;
  }

 private:
  struct Entry {
    uint64_t stamp;
    [[no_unique_address]] Value value;
  };
  struct Free {
    void operator()(Entry* entries) const { std::free(entries); }
  };

  std::unique_ptr<Entry[], Free> entries_;
  std::size_t size_;
  uint64_t current_ = 1;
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
