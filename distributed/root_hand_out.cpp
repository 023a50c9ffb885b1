/*
 * A block is a quarter of one thread's share of what remains, with a floor.
 */
#include "distributed/root_hand_out.h"

#include <algorithm>

namespace {

constexpr std::size_t kBlocksPerThread = 32;

}  // namespace

std::size_t rootBlockSize(std::size_t remaining, std::size_t total, std::size_t threads) {
  // Of 6400 roots for 2 threads: 800 first, never under 100.
  const std::size_t smallest = std::max<std::size_t>(1, total / (std::max<std::size_t>(1, threads) * kBlocksPerThread));
  return std::max(smallest, remaining / (4 * std::max<std::size_t>(1, threads)));
}
