#pragma once

// How the engine divides a count among its threads.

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

// Blocks of roots cost each thread the states of a whole time window, so on
// dense, bursty data threads take memory in proportion to their number.
// There the threads share instead the events of one time stamp at a time:
// each owns a fixed share of the events and counts the states that end at
// them, passing the states it extends to the thread that owns their next
// event; all threads step to the next time stamp together.
enum class ThreadSharing {
  kChosen,      // time steps where time stamps hold much work, else root blocks
  kRootBlocks,  // each thread counts blocks of roots of its own
  kTimeSteps,   // threads share the events of each time stamp
};

// Time steps are chosen when a time stamp holds at least this many distinct
// events per thread on average, so that every thread has work at every step,
// and when a step's work, by the roots' estimated costs (graphlets), is at
// least kStepCostPerThread per thread. A thread that finishes a step first
// waits for the last one, which costs about the same whatever the step's
// work, so it pays only for steps with work enough; and it is for those, in
// long windows of many events, that blocks of roots cost the most memory.
// Measured on 15 threads over contact data with hundreds of events per time
// stamp: at about 5e4 per thread (k_max 3) steps were faster than blocks as
// well as far smaller, at about 1e3 (k_max 2) blocks were faster.
constexpr unsigned kEventsPerStepPerThread = 4;
constexpr double kStepCostPerThread = 1e4;

struct Schedule {
  unsigned blocksPerThread = kBlocksPerThread;
  ThreadSharing sharing = ThreadSharing::kChosen;
};
