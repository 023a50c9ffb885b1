#pragma once

#include <cstdint>
#include <vector>

namespace evtmotif {

// A xoshiro256** generator. Its algorithm is fixed here (no standard library
// distribution is involved), so a seed gives the same numbers on every machine.
struct RandomStream {
  uint64_t state[4];
};

// The stream for one randomized network: the state comes from splitmix64 over
// (seed, index), so streams of different indices are independent of each other
// and of the order in which they are drawn.
RandomStream makeRandomStream(uint64_t seed, uint64_t index);

// The next 64 random bits.
uint64_t nextRandom(RandomStream& stream);

// A uniform draw from [0, bound); bound > 0. Rejects the few values that would
// make a plain modulo favour small results.
uint64_t randomBelow(RandomStream& stream, uint64_t bound);

// One step of splitmix64: advances `state` and returns the mixed value.
uint64_t splitMix64(uint64_t& state);

// A uniform random permutation of 0 .. size-1 (Fisher-Yates).
std::vector<uint32_t> randomPermutation(RandomStream& stream, uint32_t size);

}  // namespace evtmotif
