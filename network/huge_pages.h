#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace memory {

// Asks the kernel to back [data, data + bytes) with huge pages where it can:
// arrays of hundreds of megabytes filled or read in scattered order then
// take far fewer page faults and address translation misses. A hint only;
// small ranges are left alone.
inline void adviseHugePages(const void* data, std::size_t bytes) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  if (bytes < 2 * kHugePage || getenv("NOHUGE")) return;
  const auto begin = (reinterpret_cast<uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
  const auto end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Sets `values` to `size` copies of `value` in storage advised as above.
template <typename T>
void assignLarge(std::vector<T>& values, std::size_t size, const T& value = T()) {
  std::vector<T>().swap(values);
  values.reserve(size);
  adviseHugePages(values.data(), size * sizeof(T));
  values.assign(size, value);
}

}  // namespace memory
