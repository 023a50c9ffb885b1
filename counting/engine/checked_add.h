#pragma once

#include <cstdint>

// Counts are exact or flagged: every addition of counts goes through here.

// total += count; sets `overflowed` when the sum passed 2^64 - 1.
inline void addChecked(uint64_t& total, uint64_t count, bool& overflowed) {
  overflowed |= __builtin_add_overflow(total, count, &total);
}

// total += count, held at 2^64 - 1.
inline void addSaturating(uint64_t& total, uint64_t count) {
  if (__builtin_add_overflow(total, count, &total)) total = UINT64_MAX;
}
