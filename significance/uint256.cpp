#include "significance/uint256.h"

#include <bit>
#include <cmath>

namespace evtmotif {

UInt256 UInt256::product(UInt128 a, UInt128 b) {
  const UInt256 wide(a);
  UInt256 result = wide.times(static_cast<uint64_t>(b));
  const UInt256 high = wide.times(static_cast<uint64_t>(b >> 64));
  // high * 2^64: a * (b >> 64) is below 2^192, so nothing leaves the top limb.
  UInt256 shifted;
  for (std::size_t i = 0; i + 1 < shifted.limbs_.size(); ++i) shifted.limbs_[i + 1] = high.limbs_[i];
  result += shifted;
  return result;
}

UInt256& UInt256::operator+=(const UInt256& other) {
  uint64_t carry = 0;
  for (std::size_t i = 0; i < limbs_.size(); ++i) {
    const UInt128 sum = UInt128{limbs_[i]} + other.limbs_[i] + carry;
    limbs_[i] = static_cast<uint64_t>(sum);
    carry = static_cast<uint64_t>(sum >> 64);
  }
  return *this;
}

UInt256& UInt256::operator-=(const UInt256& other) {
  uint64_t borrow = 0;
  for (std::size_t i = 0; i < limbs_.size(); ++i) {
    const uint64_t subtrahend = other.limbs_[i];
    const uint64_t difference = limbs_[i] - subtrahend - borrow;
    borrow = (limbs_[i] < subtrahend || (limbs_[i] == subtrahend && borrow != 0)) ? 1 : 0;
    limbs_[i] = difference;
  }
  return *this;
}

UInt256 UInt256::times(uint64_t factor) const {
  UInt256 result;
  uint64_t carry = 0;
  for (std::size_t i = 0; i < limbs_.size(); ++i) {
    const UInt128 part = UInt128{limbs_[i]} * factor + carry;
    result.limbs_[i] = static_cast<uint64_t>(part);
    carry = static_cast<uint64_t>(part >> 64);
  }
  return result;
}

uint64_t UInt256::divideBy(uint64_t divisor) {
  UInt128 remainder = 0;
  for (std::size_t i = limbs_.size(); i-- > 0;) {
    // remainder < divisor, so the part divided fits 128 bits and its quotient 64.
    const UInt128 part = remainder << 64 | limbs_[i];
    limbs_[i] = static_cast<uint64_t>(part / divisor);
    remainder = part % divisor;
  }
  return static_cast<uint64_t>(remainder);
}

double UInt256::toDouble() const {
  std::size_t top = limbs_.size() - 1;
  while (top > 0 && limbs_[top] == 0) --top;
  if (top < 2) return static_cast<double>(UInt128{limbs_[1]} << 64 | limbs_[0]);
  // The 128 bits from the leading one down, with every bit below them folded
  // into the lowest: far below the 53 bits a double keeps, that bit only tells
  // a tie from a value just above it, so the one rounding gives the nearest.
  const std::size_t lead = 64 * top + 63 - static_cast<std::size_t>(std::countl_zero(limbs_[top]));
  const std::size_t low = lead - 127;  // at least 1, as lead is at least 128
  const std::size_t limb = low / 64;
  const std::size_t offset = low % 64;
  const auto limbAt = [this](std::size_t i) { return i < limbs_.size() ? limbs_[i] : uint64_t{0}; };
  const auto shiftedLimb = [&](std::size_t i) {
    return offset == 0 ? limbAt(i) : (limbAt(i) >> offset) | (limbAt(i + 1) << (64 - offset));
  };
  UInt128 kept = UInt128{shiftedLimb(limb + 1)} << 64 | shiftedLimb(limb);
  bool below = offset != 0 && (limbs_[limb] & ((uint64_t{1} << offset) - 1)) != 0;
  for (std::size_t i = 0; i < limb; ++i) below = below || limbs_[i] != 0;
  if (below) kept |= 1;
  return std::ldexp(static_cast<double>(kept), static_cast<int>(low));
}

}  // namespace evtmotif
