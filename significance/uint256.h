#pragma once

// An unsigned integer of 256 bits, for sums that must stay exact: the sum of
// the squares of 64-bit counts over fewer than 2^64 randomizations is below
// 2^192, and its product with the number of randomizations below 2^256.

#include <array>
#include <cstdint>

namespace evtmotif {

__extension__ typedef unsigned __int128 UInt128;

class UInt256 {
 public:
  UInt256() = default;
  explicit UInt256(UInt128 value) : limbs_{static_cast<uint64_t>(value), static_cast<uint64_t>(value >> 64), 0, 0} {}

  // The exact product of two 128-bit values.
  static UInt256 product(UInt128 a, UInt128 b);

  // These wrap modulo 2^256; callers keep within the bounds above.
  UInt256& operator+=(const UInt256& other);
  UInt256& operator-=(const UInt256& other);
  UInt256 times(uint64_t factor) const;

  // Divides in place by `divisor` (not 0) and returns the remainder.
  uint64_t divideBy(uint64_t divisor);

  // The nearest double (ties to even).
  double toDouble() const;

  friend bool operator==(const UInt256&, const UInt256&) = default;

 private:
  std::array<uint64_t, 4> limbs_{};  // least significant first
};

}  // namespace evtmotif
