#include "significance/random_stream.h"

#include <numeric>
#include <utility>

namespace evtmotif {

namespace {

uint64_t rotateLeft(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

uint64_t splitMix64(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

RandomStream makeRandomStream(uint64_t seed, uint64_t index) {
  // Mixing the seed first keeps (seed, index) and (seed + 1, index - 1) apart.
  uint64_t mixer = seed;
  uint64_t state = splitMix64(mixer) ^ index;
  RandomStream stream{};
  // splitmix64 never yields four zero words in a row, so the state is valid.
  for (uint64_t& word : stream.state) word = splitMix64(state);
  return stream;
}

uint64_t nextRandom(RandomStream& stream) {
  uint64_t* s = stream.state;
  const uint64_t result = rotateLeft(s[1] * 5, 7) * 9;
  const uint64_t t = s[1] << 17;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = rotateLeft(s[3], 45);
  return result;
}

uint64_t randomBelow(RandomStream& stream, uint64_t bound) {
  // 2^64 mod bound values at the bottom of the range would be drawn once more
  // often than the others; drawing again past them leaves a multiple of bound.
  const uint64_t threshold = (0 - bound) % bound;
  uint64_t x = nextRandom(stream);
  while (x < threshold) x = nextRandom(stream);
  return x % bound;
}

std::vector<uint32_t> randomPermutation(RandomStream& stream, uint32_t size) {
  std::vector<uint32_t> permutation(size);
  std::iota(permutation.begin(), permutation.end(), 0u);
  for (uint32_t i = size; i > 1; --i) {
    const auto j = static_cast<uint32_t>(randomBelow(stream, i));
    std::swap(permutation[i - 1], permutation[j]);
  }
  return permutation;
}

}  // namespace evtmotif
