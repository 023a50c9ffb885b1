#include "platform/heap_growth.h"

#include <cstdlib>  // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace evtmotif {

void growHeapsInLargeSteps() {
#if defined(__GLIBC__)
  // Setting the pad fixes the threshold for mapping a block on its own at
  // 128 KiB unless it is set too: 32 MiB is where glibc's own adjustment stops.
  mallopt(M_TOP_PAD, 16 << 20);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
}

}  // namespace evtmotif
