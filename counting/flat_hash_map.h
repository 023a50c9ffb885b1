/*
 * Maps 64-bit keys to values held in two parallel vectors, probing linearly from a mixed hash of
 * the key. The capacity starts at 16 and doubles, so it stays a power of two and a mask can stand
 * in for the modulo. Entries are not removed one by one, so a probe may stop at the first empty
 * slot.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

// Open-addressing hash map from 64-bit keys to small values, for the counting
// engine's scratch tables. The all-ones key is reserved as the empty marker.
template <typename Value>
class FlatHashMap {
 public:
  static constexpr uint64_t kEmpty = std::numeric_limits<uint64_t>::max();

  FlatHashMap() { rehash(16); }

  // The value under `key`, inserted as Value{} when absent.
  Value& operator[](uint64_t key) {
    // Keeping at least half the slots empty is what ends every probe: a ninth key gives 18 > 16
    // and doubles the table to 32. Growing moves the values, so references and pointers handed out
    // earlier become invalid.
    if ((size_ + 1) * 2 > keys_.size()) rehash(keys_.size() * 2);
    std::size_t at = find(key);
    if (keys_[at] == kEmpty) {
      keys_[at] = key;
      values_[at] = Value{};
      ++size_;
    }
    return values_[at];
  }

  const Value* get(uint64_t key) const {
    const std::size_t at = find(key);
    return keys_[at] == kEmpty ? nullptr : &values_[at];
  }

  std::size_t size() const { return size_; }

  template <typename Visit>
  void forEach(Visit visit) const {
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      if (keys_[i] != kEmpty) visit(keys_[i], values_[i]);
    }
  }

  // Only the low bits of the result pick a slot, so the shifts bring the key's high bits down into
  // them.
  static uint64_t mix(uint64_t key) {
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDULL;
    key ^= key >> 33;
    key *= 0xC4CEB9FE1A85EC53ULL;
    key ^= key >> 33;
    return key;
  }

 private:
  std::size_t find(uint64_t key) const {
    const std::size_t mask = keys_.size() - 1;
    std::size_t at = static_cast<std::size_t>(mix(key)) & mask;
    while (keys_[at] != kEmpty && keys_[at] != key) at = (at + 1) & mask;
    return at;
  }

  void rehash(std::size_t capacity) {
    std::vector<uint64_t> oldKeys(capacity, kEmpty);
    std::vector<Value> oldValues(capacity);
    oldKeys.swap(keys_);
    oldValues.swap(values_);
    for (std::size_t i = 0; i < oldKeys.size(); ++i) {
      if (oldKeys[i] != kEmpty) {
        const std::size_t at = find(oldKeys[i]);
        keys_[at] = oldKeys[i];
        values_[at] = std::move(oldValues[i]);
      }
    }
  }

  std::vector<uint64_t> keys_;
  std::vector<Value> values_;
  std::size_t size_ = 0;
};
