#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

// Asks the kernel to back [data, data + bytes) with huge pages where it can,
// before the memory is first touched. For arrays of hundreds of megabytes
// read at random places (the per-node event lists of a large network), a
// 4 KiB page per read misses the TLB nearly every time, and the page walk
// costs as much as the read; 2 MiB pages leave a few hundred of them for the
// whole array. Only the whole huge pages inside the range are advised; on
// systems without transparent huge pages the advice changes nothing.
inline void adviseHugePages(const void* data, std::size_t bytes) {
  constexpr uintptr_t kHugePage = uintptr_t{1} << 21;
  const auto begin = reinterpret_cast<uintptr_t>(data);
  const uintptr_t firstWhole = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t endWhole = (begin + bytes) & ~(kHugePage - 1);
  if (endWhole > firstWhole) madvise(reinterpret_cast<void*>(firstWhole), endWhole - firstWhole, MADV_HUGEPAGE);
}
