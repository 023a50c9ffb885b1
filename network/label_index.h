#pragma once

// Node labels to numbers: a flat open-addressing table over a byte arena,
// looked up once per label occurrence while loading.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace labels {

// A 64-bit hash of a label: 8-byte words folded by 128-bit multiplication.
// Every input bit reaches every output bit, so the low bits can pick a table
// slot and the high bits serve as a tag. Reads only the label's own bytes.
inline uint64_t hashLabel(std::string_view label) {
  constexpr uint64_t kFirst = 0xA0761D6478BD642FULL;
  constexpr uint64_t kSecond = 0xE7037ED1A0B428DBULL;
  constexpr uint64_t kThird = 0x8EBC6AF09C88C6E3ULL;
  __extension__ typedef unsigned __int128 Wide;
  auto fold = [](uint64_t a, uint64_t b) {
    const Wide product = static_cast<Wide>(a) * b;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
  };
  auto load64 = [](const char* p) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
  };
  auto load32 = [](const char* p) {
    uint32_t word;
    std::memcpy(&word, p, 4);
    return uint64_t{word};
  };
  const char* p = label.data();
  const std::size_t n = label.size();
  uint64_t a = 0;
  uint64_t b = 0;
  uint64_t state = kFirst;
  if (n <= 16) {
    if (n >= 8) {
      a = load64(p);
      b = load64(p + n - 8);
    } else if (n >= 4) {
      a = load32(p) << 32 | load32(p + n - 4);
    } else if (n > 0) {
      const auto byte = [&](std::size_t i) { return uint64_t{static_cast<unsigned char>(p[i])}; };
      a = byte(0) << 16 | byte(n / 2) << 8 | byte(n - 1);
    }
  } else {
    std::size_t i = 0;
    for (; i + 16 < n; i += 16) state = fold(load64(p + i) ^ kSecond, load64(p + i + 8) ^ state);
    a = load64(p + n - 16);
    b = load64(p + n - 8);
  }
  return fold(kThird ^ n, fold(a ^ kSecond, b ^ state));
}

// Labels numbered 0, 1, 2, ... in the order they were first inserted. The
// table owns copies of its labels, so callers may pass views of transient text.
// A slot holds a label's first eight bytes and its size beside the number, so
// that a look-up of a short label touches one cache line.
class LabelIndex {
 public:
  static constexpr uint32_t kAbsent = UINT32_MAX;

  LabelIndex() { slots_.assign(kInitialSlots, Slot{0, 0, 0}); }

  std::size_t size() const { return entries_.size(); }

  // Forgets every label and keeps the storage, for reuse on similar text.
  void clear() {
    std::fill(slots_.begin(), slots_.end(), Slot{0, 0, 0});
    entries_.clear();
    bytes_.clear();
  }

  // Starts bringing the slot of `hash` into the cache, ahead of its look-up.
  void prefetch(uint64_t hash) const { __builtin_prefetch(&slots_[static_cast<std::size_t>(hash) & (slots_.size() - 1)]); }

  // The number of `label` (with hash `hash`), or kAbsent.
  uint32_t find(std::string_view label, uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    const uint32_t tag = tagOf(hash, label.size());
    const uint64_t head = headOf(label);
    for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
      const Slot& slot = slots_[at];
      if (slot.numberPlusOne == 0) return kAbsent;
      if (matches(slot, tag, head, label)) return slot.numberPlusOne - 1;
    }
  }

  // The number of `label`, numbering it next when it is new; `inserted` tells which.
  uint32_t findOrInsert(std::string_view label, uint64_t hash, bool& inserted) {
    const std::size_t mask = slots_.size() - 1;
    const uint32_t tag = tagOf(hash, label.size());
    const uint64_t head = headOf(label);
    std::size_t at = static_cast<std::size_t>(hash) & mask;
    for (;; at = (at + 1) & mask) {
      const Slot& slot = slots_[at];
      if (slot.numberPlusOne == 0) break;
      if (matches(slot, tag, head, label)) {
        inserted = false;
        return slot.numberPlusOne - 1;
      }
    }
    inserted = true;
    const auto number = static_cast<uint32_t>(entries_.size());
    entries_.push_back(Entry{hash, bytes_.size(), label.size()});
    bytes_.insert(bytes_.end(), label.begin(), label.end());
    slots_[at] = Slot{head, tag, number + 1};
    // At most half full keeps probe runs short.
    if (2 * entries_.size() > slots_.size()) grow();
    return number;
  }

  std::string_view labelOf(uint32_t number) const {
    const Entry& entry = entries_[number];
    return std::string_view(bytes_.data() + entry.offset, entry.size);
  }
  uint64_t hashOf(uint32_t number) const { return entries_[number].hash; }

 private:
  static constexpr std::size_t kInitialSlots = 64;

  struct Slot {
    uint64_t head;           // the label's first bytes, zero-padded
    uint32_t tag;            // high bits of the hash, and the size's low byte
    uint32_t numberPlusOne;  // 0 marks an empty slot
  };
  struct Entry {
    uint64_t hash;
    std::size_t offset;  // into bytes_
    std::size_t size;
  };

  static uint32_t tagOf(uint64_t hash, std::size_t size) {
    return static_cast<uint32_t>(hash >> 40) << 8 | static_cast<uint32_t>(size & 0xff);
  }
  // The label's first eight bytes, zero-padded, read with whole-word loads:
  // overlapping loads of the same bytes combine without harm.
  static uint64_t headOf(std::string_view label) {
    const char* p = label.data();
    const std::size_t n = label.size();
    auto load = [p](std::size_t at, auto word) {
      std::memcpy(&word, p + at, sizeof word);
      return uint64_t{word};
    };
    if (n >= 8) return load(0, uint64_t{});
    if (n >= 4) return load(0, uint32_t{}) | load(n - 4, uint32_t{}) << (8 * (n - 4));
    if (n == 0) return 0;
    return load(0, uint8_t{}) | load(n / 2, uint8_t{}) << (8 * (n / 2)) | load(n - 1, uint8_t{}) << (8 * (n - 1));
  }
  // Labels of at most eight bytes are told by the slot alone: the tag holds their size.
  bool matches(const Slot& slot, uint32_t tag, uint64_t head, std::string_view label) const {
    if (slot.tag != tag || slot.head != head) return false;
    return label.size() <= 8 || labelOf(slot.numberPlusOne - 1) == label;
  }

  void grow() {
    std::vector<Slot> bigger(2 * slots_.size(), Slot{0, 0, 0});
    const std::size_t mask = bigger.size() - 1;
    for (const Slot& slot : slots_) {
      if (slot.numberPlusOne == 0) continue;
      std::size_t at = static_cast<std::size_t>(entries_[slot.numberPlusOne - 1].hash) & mask;
      while (bigger[at].numberPlusOne != 0) at = (at + 1) & mask;
      bigger[at] = slot;
    }
    slots_.swap(bigger);
  }

  std::vector<Slot> slots_;
  std::vector<Entry> entries_;
  std::vector<char> bytes_;
};

}  // namespace labels
