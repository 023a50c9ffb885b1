#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

// Open-addressing hash map from 64-bit keys to small values, for the counting
// engine's scratch tables. Keys and values sit side by side, so a look-up
// touches one cache line. The all-ones key is reserved as the empty marker.
template <typename Value>
class FlatHashMap {
 public:
  static constexpr uint64_t kEmpty = std::numeric_limits<uint64_t>::max();

  FlatHashMap() { rehash(kInitialCapacity); }

  // The value under `key`, inserted as Value{} when absent.
  Value& operator[](uint64_t key) {
    if ((size_ + 1) * 2 > entries_.size()) rehash(entries_.size() * 2);
    Entry& entry = entries_[find(key)];
    if (entry.key == kEmpty) {
      entry.key = key;
      entry.value = Value{};
      ++size_;
    }
    return entry.value;
  }

  std::size_t size() const { return size_; }

  template <typename Visit>
  void forEach(Visit visit) const {
    for (const Entry& entry : entries_) {
      if (entry.key != kEmpty) visit(entry.key, entry.value);
    }
  }

  static uint64_t mix(uint64_t key) {
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDULL;
    key ^= key >> 33;
    key *= 0xC4CEB9FE1A85EC53ULL;
    key ^= key >> 33;
    return key;
  }

 private:
  // A map starts small and doubles as it fills: most of the engine's maps hold few entries.
  static constexpr std::size_t kInitialCapacity = 16;

  struct Entry {
    uint64_t key = kEmpty;
    Value value{};
  };

  std::size_t find(uint64_t key) const {
    const std::size_t mask = entries_.size() - 1;
    std::size_t at = static_cast<std::size_t>(mix(key)) & mask;
    while (entries_[at].key != kEmpty && entries_[at].key != key) at = (at + 1) & mask;
    return at;
  }

  void rehash(std::size_t capacity) {
    std::vector<Entry> old(capacity);
    old.swap(entries_);
    for (Entry& entry : old) {
      if (entry.key != kEmpty) entries_[find(entry.key)] = std::move(entry);
    }
  }

  std::vector<Entry> entries_;
  std::size_t size_ = 0;
};
