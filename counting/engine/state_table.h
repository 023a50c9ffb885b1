#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "counting/engine/checked_add.h"
#include "counting/engine/flat_hash_map.h"

// A partial graphlet's state as the tables hold it: a fixed number (the
// stride) of 32-bit words, the code id first, then the node ids in node-code
// order (the node coded c at word c), zero after the graphlet's last node.
class StateKey {
 public:
  explicit StateKey(const uint32_t* words) : words_(words) {}
  uint32_t code() const { return words_[0]; }
  // The id of the node coded `nodeCode` (1 to the graphlet's node count).
  uint32_t node(uint32_t nodeCode) const { return words_[nodeCode]; }
  const uint32_t* words() const { return words_; }

 private:
  const uint32_t* words_;
};

// A state being built, in a buffer of its own.
class StateKeyBuilder {
 public:
  explicit StateKeyBuilder(uint32_t stride) : words_(stride, 0) {}
  StateKey key() const { return StateKey(words_.data()); }
  void clear() { std::fill(words_.begin(), words_.end(), 0); }
  // The code `code` over the nodes of `from`.
  void assign(uint32_t code, StateKey from) {
    words_[0] = code;
    std::copy(from.words() + 1, from.words() + words_.size(), words_.begin() + 1);
  }
  void setCode(uint32_t code) { words_[0] = code; }
  void setNode(uint32_t nodeCode, uint32_t node) { words_[nodeCode] = node; }
  // Node ids stand in code order, so exchanging codes 1 and 2 exchanges their nodes.
  void exchangeFirstTwoNodes() { std::swap(words_[1], words_[2]); }

 private:
  std::vector<uint32_t> words_;
};

// The partial graphlets that end at one slot, merged by state, each state
// carried with the number of graphlets in it.
class StateTable {
 public:
  // A table reused for slot after slot keeps up to this many hash slots (a
  // few KiB with its keys): clearing them costs less than growing again. A
  // larger one gives its memory back, so that a thread's idle tables do not
  // each hold the largest burst of states they ever had: with a thousand
  // tables per thread, 4096 kept slots cost 25% more memory on one thread and
  // 50% more on fifteen, for no measurable gain in time.
  static constexpr std::size_t kLargestKeptSlots = 256;
  // Threads that share a count keep smaller tables: on SFHH (k 3, delta_t 20,
  // blocks of roots, 15 threads) 32 slots take 243 MiB where 64 take 276 and
  // 256 take 376, in about the same time (one thread is 6-8 % slower with
  // them, so it keeps the larger ones).
  static constexpr std::size_t kLargestKeptSlotsShared = 32;

  explicit StateTable(uint32_t stride, std::size_t largestKeptSlots = kLargestKeptSlots)
      : stride_(stride), largestKeptSlots_(largestKeptSlots) {
    replaceStorage(kInitialSlots);
  }

  std::size_t size() const { return states_; }
  StateKey key(std::size_t i) const { return StateKey(&keys_[i * stride_]); }
  uint64_t multiplicity(std::size_t i) const { return multiplicity_[i]; }
  // Sets the graphlets of state i; a state of none is passed over.
  void setMultiplicity(std::size_t i, uint64_t count) { multiplicity_[i] = count; }

  // Adds `count` graphlets in state `key`; sets `overflow` if a multiplicity
  // wraps. True when the state had no graphlets before. The storage of the
  // states is sized with the hash slots, so that adding one writes in place.
  bool add(StateKey state, uint64_t count, bool& overflow) {
    const uint32_t* key = state.words();
    if ((states_ + 1) * 2 > slotCount_) grow();
    const std::size_t mask = slotCount_ - 1;
    for (std::size_t at = hash(key) & mask;; at = (at + 1) & mask) {
      const uint32_t entry = slots_[at];
      if (entry == 0) {
        slots_[at] = static_cast<uint32_t>(states_ + 1);
        usedSlots_[states_] = static_cast<uint32_t>(at);
        uint32_t* words = &keys_[states_ * stride_];
        for (uint32_t i = 0; i < stride_; ++i) words[i] = key[i];
        multiplicity_[states_] = count;
        ++states_;
        return true;
      }
      if (sameKey(&keys_[(entry - 1) * stride_], key)) {
        const bool wasEmpty = multiplicity_[entry - 1] == 0;
        addChecked(multiplicity_[entry - 1], count, overflow);
        return wasEmpty;
      }
    }
  }

  // Empties the table for reuse, touching only the slots in use; a table that
  // grew large gives its memory back.
  void clear() {
    if (slotCount_ > largestKeptSlots_) {
      replaceStorage(kInitialSlots);
    } else {
      for (std::size_t i = 0; i < states_; ++i) slots_[usedSlots_[i]] = 0;
    }
    states_ = 0;
  }

 private:
  // Most slots hold a handful of states: a table starts small.
  static constexpr std::size_t kInitialSlots = 16;
  // Two words at a time, one multiply each, and one full mix at the end: a
  // key of a few words hashes in a short chain of multiplies.
  std::size_t hash(const uint32_t* key) const {
    uint64_t h = 0x9E3779B97F4A7C15ULL;
    uint32_t i = 0;
    for (; i + 1 < stride_; i += 2) {
      uint64_t pair = 0;
      std::memcpy(&pair, key + i, sizeof pair);
      h = (h ^ pair) * 0xFF51AFD7ED558CCDULL;
      h ^= h >> 32;
    }
    if (i < stride_) h = (h ^ key[i]) * 0xFF51AFD7ED558CCDULL;
    return static_cast<std::size_t>(FlatHashMap<int>::mix(h));
  }

  // Keys are a few words: compared in line, with no call.
  bool sameKey(const uint32_t* a, const uint32_t* b) const {
    for (uint32_t i = 0; i < stride_; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }

  // One allocation holds a table of `slotCount` hash slots (at most half as
  // many states): the states' multiplicities, their keys, the hash slots
  // (cleared) and each state's slot. Threads that share a count make and drop
  // millions of tables past the size they keep, and one allocation a table
  // instead of four keeps that off the allocator. Returns the storage it
  // replaces; a failed allocation leaves the table as it was.
  std::unique_ptr<std::byte[]> replaceStorage(std::size_t slotCount) {
    const std::size_t most = slotCount / 2;
    const std::size_t bytes = most * sizeof(uint64_t) + (most * stride_ + slotCount + most) * sizeof(uint32_t);
    std::unique_ptr<std::byte[]> storage(new std::byte[bytes]);
    storage.swap(storage_);
    slotCount_ = slotCount;
    multiplicity_ = reinterpret_cast<uint64_t*>(storage_.get());
    keys_ = reinterpret_cast<uint32_t*>(multiplicity_ + most);
    slots_ = keys_ + most * stride_;
    usedSlots_ = slots_ + slotCount;
    std::fill(slots_, slots_ + slotCount, 0u);
    return storage;
  }

  void grow() {
    const uint64_t* oldMultiplicity = multiplicity_;
    const uint32_t* oldKeys = keys_;
    const std::unique_ptr<std::byte[]> old = replaceStorage(slotCount_ * 2);
    std::copy(oldMultiplicity, oldMultiplicity + states_, multiplicity_);
    std::copy(oldKeys, oldKeys + states_ * stride_, keys_);
    const std::size_t mask = slotCount_ - 1;
    for (std::size_t i = 0; i < states_; ++i) {
      std::size_t at = hash(key(i).words()) & mask;
      while (slots_[at] != 0) at = (at + 1) & mask;
      slots_[at] = static_cast<uint32_t>(i + 1);
      usedSlots_[i] = static_cast<uint32_t>(at);
    }
  }

  uint32_t stride_;
  std::size_t largestKeptSlots_;
  std::size_t states_ = 0;
  std::size_t slotCount_ = 0;
  std::unique_ptr<std::byte[]> storage_;
  uint64_t* multiplicity_ = nullptr;
  uint32_t* keys_ = nullptr;
  uint32_t* slots_ = nullptr;  // 0 = free, else entry index + 1
  uint32_t* usedSlots_ = nullptr;
};
