#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "counting/engine/checked_add.h"
#include "counting/engine/flat_hash_map.h"

// The partial graphlets that end at one slot, merged by state: a state is a
// fixed number of 32-bit words (the code id, then the node ids in node-code
// order, zero-padded), carried with the number of graphlets in it.
class StateTable {
 public:
  explicit StateTable(uint32_t stride) : stride_(stride) { slots_.assign(16, 0); }

  std::size_t size() const { return multiplicity_.size(); }
  const uint32_t* key(std::size_t i) const { return &keys_[i * stride_]; }
  uint64_t multiplicity(std::size_t i) const { return multiplicity_[i]; }

  // Adds `count` graphlets in state `key`; sets `overflow` if a multiplicity wraps.
  void add(const uint32_t* key, uint64_t count, bool& overflow) {
    if ((size() + 1) * 2 > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash(key) & mask;; at = (at + 1) & mask) {
      const uint32_t entry = slots_[at];
      if (entry == 0) {
        slots_[at] = static_cast<uint32_t>(size() + 1);
        usedSlots_.push_back(static_cast<uint32_t>(at));
        keys_.insert(keys_.end(), key, key + stride_);
        multiplicity_.push_back(count);
        return;
      }
      if (std::memcmp(&keys_[(entry - 1) * stride_], key, stride_ * sizeof(uint32_t)) == 0) {
        addChecked(multiplicity_[entry - 1], count, overflow);
        return;
      }
    }
  }

  // Empties the table for reuse, touching only the slots in use; a table that
  // grew large gives its memory back.
  void clear() {
    keys_.clear();
    multiplicity_.clear();
    if (slots_.size() > 4096) {
      std::vector<uint32_t>(16, 0).swap(slots_);
      std::vector<uint32_t>().swap(keys_);
      std::vector<uint64_t>().swap(multiplicity_);
      std::vector<uint32_t>().swap(usedSlots_);
    } else {
      for (const uint32_t at : usedSlots_) slots_[at] = 0;
      usedSlots_.clear();
    }
  }

 private:
  std::size_t hash(const uint32_t* key) const {
    uint64_t h = 0x9E3779B97F4A7C15ULL;
    for (uint32_t i = 0; i < stride_; ++i) h = FlatHashMap<int>::mix(h ^ key[i]) + i;
    return static_cast<std::size_t>(h);
  }

  void grow() {
    std::vector<uint32_t> bigger(slots_.size() * 2, 0);
    const std::size_t mask = bigger.size() - 1;
    usedSlots_.clear();
    for (std::size_t i = 0; i < size(); ++i) {
      std::size_t at = hash(key(i)) & mask;
      while (bigger[at] != 0) at = (at + 1) & mask;
      bigger[at] = static_cast<uint32_t>(i + 1);
      usedSlots_.push_back(static_cast<uint32_t>(at));
    }
    slots_.swap(bigger);
  }

  uint32_t stride_;
  std::vector<uint32_t> keys_;
  std::vector<uint64_t> multiplicity_;
  std::vector<uint32_t> slots_;  // 0 = free, else entry index + 1
  std::vector<uint32_t> usedSlots_;
};
