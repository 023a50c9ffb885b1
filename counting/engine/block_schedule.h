#pragma once

// How the engine hands root events out to its threads.

// Roots vary enormously in cost, so blocks are handed out one at a time by
// estimated cost, shrinking as the work runs out, down to 1/kBlocksPerThread
// of a thread's share of the whole cost: small enough that the last blocks
// keep every thread busy, large enough that a block still merges states
// across its roots.
constexpr unsigned kBlocksPerThread = 32;

// A block handed out takes 1/kShareOfRemaining of the cost left divided by
// the number of threads: while much is left, blocks are large and merge many
// states; as the work runs out they shrink, so that no thread is left with a
// long last block while the others wait.
constexpr unsigned kShareOfRemaining = 4;
