#pragma once

// How the engine divides a count among its threads.

#include <algorithm>
#include <cstdint>

// Blocks of roots are handed out in root order, each 1/(threads x
// kBlocksPerThread) of the roots left: the first ones are large, so that
// bursts of events fall within one block and their states merge, and they
// shrink as the roots run out. Threads that run out of work take it from the
// others (work_sharing.h), so that how long a block takes decides nothing.
constexpr unsigned kBlocksPerThread = 1;

// Blocks of roots cost each thread the states of a whole time window, so on
// dense, bursty data threads take memory in proportion to their number.
// There (unless graphlets of up to three events wait for one later time
// stamp only) the threads share instead the events of one time stamp at a time:
// each owns a fixed share of the events and counts the states that end at
// them, passing the states it extends to the thread that owns their next
// event; all threads step to the next time stamp together.
//
// Or each thread visits every root and keeps its part of the partial
// graphlets, by a hash of their first events (see GraphletPart): each holds
// about 1/threads of the states of a window, and no merge is lost.
enum class ThreadSharing {
  kChosen,      // time steps where time stamps hold much work, else parts where roots are costly, else root blocks
  kRootBlocks,  // each thread counts blocks of roots of its own
  kTimeSteps,   // threads share the events of each time stamp
  kParts,       // each thread keeps its part of the graphlets of every root
};

// Threads keep parts of the graphlets from this k_max on, by their first
// kPartPrefixEvents events (the two nodes of their root), where a root has at
// least kPartsCostPerRoot graphlets by the estimate of cost. Every thread then
// grows every root, which pays only where roots are costly: there parts are
// up to twice as fast as blocks, and on small roots up to 2.5x slower. A
// longer prefix makes every thread grow more of each root, and is slower.
constexpr int32_t kPartsFromEvents = 4;
constexpr int32_t kPartPrefixEvents = 1;
constexpr double kPartsCostPerRoot = 1e4;

// Time steps are chosen when a time stamp holds at least this many distinct
// events per thread on average, so that every thread has work at every step,
// and when a step's work, by the roots' estimated costs (graphlets), is at
// least kStepCostPerThread per thread. A thread that finishes a step first
// waits for the last one, which costs about the same whatever the step's
// work, so steps pay only with work enough; and it is for those, in long
// windows of many events, that blocks of roots cost the most memory. With
// few events per step, parts are much faster: primaryschool (41 events per
// time stamp) at k 6 on 2, 3 and 5 threads took 1.85, 1.19 and 0.91 s in
// steps against 1.11, 0.72 and 0.45 s in parts, as much memory; SFHH (450
// per stamp) at k 4 on 15 threads 1.01 s and 211 MiB in steps against 1.19 s
// and 415 MiB in parts.
constexpr unsigned kEventsPerStepPerThread = 24;
constexpr double kStepCostPerThread = 1e4;

// A thread that finds no work to take looks again after this long, so that
// waiting threads take no core from the ones still counting.
constexpr unsigned kIdleWaitMicroseconds = 50;

// A thread that keeps a part and has nothing to count asks first for a share of
// the waiting states of a thread with at least this many (a burst, whose
// states split without losing merges), and only then for roots not yet
// started, whose split loses the merges of the states that cross it. A thread
// that counts blocks takes roots first: its roots cut at once, while a split of
// states keeps the asker waiting for the copy (SFHH k3 on two threads, blocks:
// 0.58 s states first, 0.39 s roots first, the same states visited).
constexpr uint64_t kStatesWorthSplitting = 4096;

// A count shared by processes that each hold the whole network, with no word
// between them while they count: process `part` of `parts` keeps the partial
// graphlets whose first `prefixEvents` events (their codes and nodes) hash to
// it, and counts the graphlets of fewer events only when it is part 0. States
// merge only when their first events agree, so each process merges all that
// one process would, and the parts' tables add up to the whole count's. The
// graphlets of fewer events are grown by every process.
// The threads of one process may split its part again the same way: thread
// `subPart` of `subParts` keeps its share of the graphlets of the part.
struct GraphletPart {
  uint32_t part = 0;
  uint32_t parts = 1;
  uint32_t prefixEvents = 1;  // at least 1, at most k_max - 1 unless k_max is 1
  uint32_t subPart = 0;
  uint32_t subParts = 1;

  bool splits() const { return parts > 1 || subParts > 1; }
  // The graphlets of fewer than prefixEvents events are counted by one part alone.
  bool countsShortGraphlets() const { return part == 0 && subPart == 0; }
};

// The part `part` of `parts` of a count shared between processes, which hold
// the same roots: processes cannot take states from each other, so their
// parts are cut by the first two events, more and smaller parts than by the
// root alone, which even out better (on CollegeMsg k5, 15 single-threaded
// processes took 0.84-0.95 s so against 1.5-1.6 s by the root).
inline GraphletPart processPart(uint32_t part, uint32_t parts, int32_t k_max) {
  constexpr int32_t kProcessPartPrefixEvents = 2;
  return {.part = part,
          .parts = std::max(1u, parts),
          .prefixEvents = static_cast<uint32_t>(std::clamp(k_max - 1, 1, kProcessPartPrefixEvents))};
}

struct Schedule {
  unsigned blocksPerThread = kBlocksPerThread;
  ThreadSharing sharing = ThreadSharing::kChosen;
  GraphletPart part = {};
};
