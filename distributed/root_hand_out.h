#pragma once

#include <cstddef>

// The size of the next block of roots when `remaining` of `total` roots are
// left for `threads` threads: large blocks merge more states, and they shrink
// as the work runs out, to a floor of a share of every thread's work.
std::size_t rootBlockSize(std::size_t remaining, std::size_t total, std::size_t threads);
