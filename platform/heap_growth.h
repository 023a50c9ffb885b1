#pragma once

namespace evtmotif {

// Has the C library's allocator grow and trim its heaps in steps of
// megabytes rather than pages. The threads of a count make and drop many
// small tables, and glibc grows each thread's heap by the page those need,
// each step a call that stops every other thread's page faults while it runs:
// SFHH at k 3 on 15 threads made 30,000 of them, and a twelfth of the
// process's CPU time went into the kernel. Large blocks stay mapped on their
// own, as they are by default once the program has freed one. Called once, at
// the start of a program; does nothing where the allocator is not glibc's.
void growHeapsInLargeSteps();

}  // namespace evtmotif
