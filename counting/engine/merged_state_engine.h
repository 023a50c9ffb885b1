#pragma once

// The merged-state counting engine, shared by both programs. It gives the same
// tables as growing every graphlet one by one, but merges partial graphlets
// that end at the same slot (an event as the successor rule sees it) with the
// same nodes, node codes and code: they have exactly the same extensions, so
// each such state is extended once and carries the number of graphlets in it.
//
// The network reaches the engine through a successor source, which owns the
// successor rule and its index:
//   Source::Successor        {slot, shared, other}: a successor, the node it
//                            shares with the current event and its other node
//   Source::Scratch          per-thread scratch of the search (makeScratch())
//   Source::kSlotsPerRoot    slots per unique event; unique event u is a root
//                            seeded at slot u * kSlotsPerRoot
//   uniqueEventCount(), slotCount(), maxNodeId() (node ids are 1..maxNodeId()),
//   copiesOf(u), firstEventOf(u), rootNodes(u) (node1, node2), timeOf(u),
//   successors(slot, out, scratch)
// Every successor of a slot must have a larger slot: slots are visited in
// that order, so all the states of a slot are complete when its turn comes.

#include <algorithm>
#include <cstdint>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <thread>
#include <vector>

#include "counting/engine/block_counter.h"
#include "counting/engine/block_schedule.h"
#include "counting/engine/checked_add.h"
#include "counting/engine/root_cost.h"
#include "counting/engine/work_sharing.h"
#include "platform/thread_group.h"

namespace merged_state {

// The largest number of nodes a graphlet can reach: a root has two, and each
// further event brings at most one, up to the node limit and the number of
// nodes of the network. When that still allows large graphlets, the longest
// chain of successive events bounds it too.
template <typename Source>
uint64_t maxGraphletNodes(const evtmotif::CountOptions& settings, const Source& index) {
  const int64_t byEvents = static_cast<int64_t>(settings.k_max) + 1;
  const auto byNetwork = static_cast<int64_t>(index.maxNodeId());
  auto bound = static_cast<uint64_t>(
      std::max<int64_t>(2, std::min({static_cast<int64_t>(settings.n_max), byEvents, byNetwork})));
  // Keys of up to this many nodes are short enough that a tighter bound would
  // not pay for a pass over every slot.
  constexpr uint64_t kBoundWithoutChains = 16;
  if (bound <= kBoundWithoutChains) return bound;
  // Chains end at strictly later events, so slots in reverse order see every
  // successor's chain length before their own.
  std::vector<uint32_t> longestChain(index.slotCount(), 1);
  std::vector<typename Source::Successor> successors;
  typename Source::Scratch scratch = index.makeScratch();
  uint32_t longest = 0;
  for (std::size_t slot = index.slotCount(); slot-- > 0;) {
    successors.clear();
    index.successors(static_cast<uint32_t>(slot), successors, scratch);
    for (const auto& next : successors) {
      longestChain[slot] = std::max(longestChain[slot], longestChain[next.slot] + 1);
    }
    longest = std::max(longest, longestChain[slot]);
  }
  return std::min<uint64_t>(bound, uint64_t{longest} + 1);
}

// Frees the counters of a count, each on a thread of its own: every counter
// holds thousands of tables, allocated by the thread that counted with it,
// and one thread freeing them all took a sixth as long as the count itself
// (SFHH k 3 on 15 threads: 48 ms after a count of 300).
template <typename Source>
void releaseCounters(std::vector<std::unique_ptr<BlockCounter<Source>>>& counters) {
  try {
    parallel::forEachTask(counters.size(), static_cast<unsigned>(counters.size()),
                          [&](std::size_t t) { counters[t].reset(); });
  } catch (const std::system_error&) {
    // No thread to spare: the rest are freed with the vector.
  }
}

// The result of a count from the tables of its `threads` counters, which are freed.
template <typename Source>
evtmotif::CountResult mergeCounters(std::vector<std::unique_ptr<BlockCounter<Source>>>& counters,
                                    std::size_t maxNodeId, unsigned threads) {
  std::vector<const CounterTables*> tables;
  for (const auto& counter : counters) tables.push_back(counter.get());
  evtmotif::CountResult result = mergeCounters(tables, maxNodeId);
  result.figures.threads = threads;
  releaseCounters(counters);
  return result;
}

// Running sums of the estimated costs of the roots, worked out on `threads`
// threads: entry u is the cost of roots [0, u). A root's cost is
// estimatedRootCost of its successors, at most four levels deep. Only every
// kCostSample-th root is searched, and the roots after it take its cost:
// blocks hold thousands of roots, and the estimate costs a successor search
// per root searched.
constexpr std::size_t kCostSample = 8;
template <typename Source>
std::vector<double> rootCostSums(const Source& index, int32_t k_max, unsigned threads) {
  const std::size_t roots = index.uniqueEventCount();
  const int64_t levels = rootCostLevels(k_max, kRootCostDepth);
  std::vector<double> sums = parallel::vectorTouchingPages<double>(roots + 1, threads);
  std::vector<double> partSums(threads, 0);
  // Each thread sums its part of the roots; the parts' totals then shift them.
  auto sumPart = [&](unsigned part) {
    std::vector<typename Source::Successor> successors;
    typename Source::Scratch scratch = index.makeScratch();
    double sum = 0;
    double graphlets = 1;
    const std::size_t partBegin = roots * part / threads;
    for (std::size_t u = partBegin; u < roots * (part + 1) / threads; ++u) {
      if (u % kCostSample == 0 || u == partBegin) {
        successors.clear();
        if (levels > 0) index.successors(static_cast<uint32_t>(u * Source::kSlotsPerRoot), successors, scratch);
        graphlets = estimatedRootCost(static_cast<double>(successors.size()), levels);
      }
      sum += graphlets;
      sums[u + 1] = sum;
    }
    partSums[part] = sum;
  };
  auto shiftPart = [&](unsigned part, double offset) {
    for (std::size_t u = roots * part / threads; u < roots * (part + 1) / threads; ++u) sums[u + 1] += offset;
  };
  {
    ThreadGroup pool;
    for (unsigned part = 1; part < threads; ++part) pool.start(sumPart, part);
    sumPart(0);
    pool.join();
  }
  ThreadGroup pool;
  double offset = 0;
  for (unsigned part = 1; part < threads; ++part) {
    offset += partSums[part - 1];
    pool.start(shiftPart, part, offset);
  }
  pool.join();
  return sums;
}

// Whether threads that keep parts of every root's graphlets (see
// ThreadSharing) beat threads that count blocks of roots: when a root's
// graphlets, by the estimate `costSums` (running sums of the roots' costs),
// far outnumber the successors of the root that every thread extends. The
// estimate looks at most four levels deep; past them a root's graphlets are
// taken to grow by the same branching at every level.
inline bool partsPay(const evtmotif::CountOptions& options, const std::vector<double>& costSums) {
  if (options.k_max < kPartsFromEvents || costSums.size() < 2) return false;
  const double perRoot = costSums.back() / static_cast<double>(costSums.size() - 1);
  const double levels = std::min(options.k_max - 1, 4);
  const double estimated = std::pow(std::max(1.0, perRoot), (options.k_max - 1) / levels);
  return estimated >= kPartsCostPerRoot;
}

// The first events by which the threads of a count split its graphlets (0:
// they count blocks of roots instead): a process's part keeps its own, so
// that the threads split that part by the same events.
inline uint32_t threadPartPrefixOf(bool byParts, const GraphletPart& part, int32_t k_max) {
  if (!byParts) return 0;
  return part.parts > 1 ? part.prefixEvents : static_cast<uint32_t>(std::clamp(k_max - 1, 1, kPartPrefixEvents));
}

// Hands out the roots of `ranges` (unique roots in root order) in blocks in
// order, each 1/`share` of the roots left and ending at the end of its range.
class RangeBlocks {
 public:
  RangeBlocks(const std::vector<std::pair<uint32_t, uint32_t>>& ranges, std::size_t share)
      : ranges_(ranges), share_(share), next_(ranges.empty() ? 0 : ranges.front().first) {
    for (const auto& [begin, end] : ranges) left_ += end - begin;
  }

  bool next(std::size_t& begin, std::size_t& end) {
    while (range_ < ranges_.size() && next_ >= ranges_[range_].second) {
      if (++range_ < ranges_.size()) next_ = ranges_[range_].first;
    }
    if (range_ >= ranges_.size()) return false;
    begin = next_;
    end = std::min<std::size_t>(ranges_[range_].second, begin + std::max<std::size_t>(1, left_ / share_));
    left_ -= end - begin;
    next_ = end;
    return true;
  }

 private:
  const std::vector<std::pair<uint32_t, uint32_t>>& ranges_;
  const std::size_t share_;
  std::size_t range_ = 0;
  std::size_t next_;
  std::size_t left_ = 0;
};

// A result with no tables: a count refused, cancelled, or of no roots.
inline evtmotif::CountResult emptyResult(evtmotif::CountStatus status, unsigned threads) {
  evtmotif::CountResult refused;
  refused.status = status;
  refused.figures.threads = threads;
  return refused;
}

// The later part of the roots [next, end) not yet started that a thread with
// nothing to count takes from a busy one: from the root where half of their
// estimated cost lies (`costSums`: running sums of the roots' costs, or empty
// to count roots), so that the owner keeps its next root, and the one root
// left when there is only one.
inline uint32_t splitPoint(const std::vector<double>& costSums, uint32_t next, uint32_t end) {
  if (end - next < 2) return next;
  if (costSums.empty()) return next + (end - next) / 2;
  const double half = (costSums[next] + costSums[end]) / 2;
  const auto at = std::lower_bound(costSums.begin() + next + 1, costSums.begin() + end, half);
  return std::clamp(static_cast<uint32_t>(at - costSums.begin()), next + 1, end - 1);
}

// Counts, on `threads` threads each with its own counter in `counters`, the
// blocks of unique roots [begin, end) that `nextBlock` hands out in root order
// (called by one thread at a time) until it returns false. A thread that finds
// none left takes (with parts) a share of the waiting states of a thread that
// has many, or else the later part of another thread's roots not yet started
// (see splitPoint), or else a share of any thread's waiting states, so that no
// thread waits while work is left (see kStatesWorthSplitting). Every thread
// keeps `part` of the graphlets; with `threadPartPrefix` (events), thread t
// instead visits every root (or the ranges `partRanges` of them, in order)
// for part t of `threads` by that many first events (ThreadSharing::kParts),
// and work taken from another thread is counted for that thread's part.
// `progress`, when given, is told of the roots as they are started, in root
// order, from one thread at a time. Returns false when `stop`, the progress
// callback or a failure stopped the count; sets `lastAloneSeconds` to how long
// the last thread to finish worked alone.
template <typename Source>
bool countSharingWork(const Source& index, const evtmotif::CountOptions& options, unsigned threads,
                      uint64_t maxNodes, const std::function<bool(std::size_t& begin, std::size_t& end)>& nextBlock,
                      const std::vector<double>& costSums, const evtmotif::ProgressCallback& progress,
                      const std::stop_token& stop, std::vector<std::unique_ptr<BlockCounter<Source>>>& counters,
                      double& lastAloneSeconds, const GraphletPart& part = {}, uint32_t threadPartPrefix = 0,
                      const std::vector<std::pair<uint32_t, uint32_t>>* partRanges = nullptr,
                      const std::function<void(unsigned self, uint32_t workRoot)>& startsWork = {}) {
  // With parts, every thread visits these ranges of roots in order.
  const std::vector<std::pair<uint32_t, uint32_t>> everyRoot{{0, static_cast<uint32_t>(index.uniqueEventCount())}};
  const std::vector<std::pair<uint32_t, uint32_t>>& ownRanges = partRanges != nullptr ? *partRanges : everyRoot;
  using Clock = std::chrono::steady_clock;
  WorkSharing sharing(threads);
  std::mutex handOut;
  std::atomic<bool> handOutOver{threadPartPrefix != 0};
  // Blocks are handed out in root order; parts start with every root.
  std::atomic<std::size_t> handedOutEnd{threadPartPrefix != 0 ? ownRanges.back().second : 0};
  // Set when a thread stops (cancelled, stopped by the progress callback, or
  // failing): the others end at their next slot or piece of work.
  std::atomic<bool> halt{false};
  std::stop_source haltSource;
  std::stop_callback stopOnRequest(stop, [&] { haltSource.request_stop(); });
  const std::stop_token counting = haltSource.get_token();

  // Every root before the first one that no thread has started is started.
  std::mutex reporting;
  std::size_t reported = 0;
  bool progressRefused = false;  // the callback said stop: it is not called again
  auto reportProgress = [&] {
    const std::unique_lock<std::mutex> lock(reporting, std::try_to_lock);
    if (!lock.owns_lock()) return true;
    if (progressRefused) return false;
    std::size_t started = handedOutEnd.load(std::memory_order_acquire);
    for (WorkerShare& share : sharing.shares) {
      uint32_t next = 0;
      uint32_t end = 0;
      share.roots.read(next, end);
      if (next < end) started = std::min<std::size_t>(started, next);
    }
    if (started <= reported) return true;
    if (!progress(index.firstEventOf(reported), index.firstEventOf(started))) {
      progressRefused = true;
      return false;
    }
    reported = started;
    return true;
  };
  if (progress) sharing.reportProgress = reportProgress;

  // The later part of the roots not yet started of the thread whose are costliest.
  auto takeRoots = [&](unsigned self) {
    for (;;) {
      int victim = WorkerShare::kNobody;
      double costliest = 0;
      for (unsigned t = 0; t < threads; ++t) {
        uint32_t next = 0;
        uint32_t end = 0;
        sharing.shares[t].roots.read(next, end);
        const double cost = costSums.empty() ? double(end - next) : costSums[end] - costSums[next];
        if (t != self && next < end && cost >= costliest) {
          victim = static_cast<int>(t);
          costliest = cost;
        }
      }
      if (victim == WorkerShare::kNobody) return false;
      uint32_t begin = 0;
      uint32_t end = 0;
      WorkerShare& theirs = sharing.shares[static_cast<std::size_t>(victim)];
      uint32_t theirPart = 0;
      const auto cut = [&](uint32_t next, uint32_t last) {
        theirPart = theirs.part.load(std::memory_order_acquire);
        return splitPoint(costSums, next, last);
      };
      if (theirs.roots.takeTail(cut, begin, end)) {
        sharing.shares[self].part.store(theirPart, std::memory_order_release);
        sharing.shares[self].roots.assign(begin, end);
        return true;
      }
    }
  };
  // A share of the waiting states of the busy thread that has most, if it
  // has at least `fewest`, once it answers.
  auto takeStates = [&](unsigned self, uint64_t fewest) {
    int victim = WorkerShare::kNobody;
    uint64_t most = fewest - 1;
    for (unsigned t = 0; t < threads; ++t) {
      const uint64_t waiting = sharing.shares[t].waitingStates.load(std::memory_order_relaxed);
      if (t != self && waiting > most && sharing.shares[t].busy.load(std::memory_order_relaxed)) {
        victim = static_cast<int>(t);
        most = waiting;
      }
    }
    if (victim == WorkerShare::kNobody) return false;
    WorkerShare& mine = sharing.shares[self];
    WorkerShare& theirs = sharing.shares[static_cast<std::size_t>(victim)];
    std::atomic<uint64_t>& word = theirs.askers[self / 64];
    const uint64_t bit = uint64_t{1} << (self % 64);
    mine.answer.store(WorkerShare::kWaiting, std::memory_order_relaxed);
    word.fetch_or(bit);
    theirs.asked.store(true);
    // A thread that has stopped counting answers no more, but for the askers
    // it finds as it stops: unless it has taken the request, take it back.
    if (!theirs.busy.load() && (word.fetch_and(~bit) & bit) != 0) return false;
    mine.answer.wait(WorkerShare::kWaiting);
    return mine.answer.load() == WorkerShare::kGiven;
  };

  // The graphlets kept for part number `number` (see WorkerShare::part).
  auto partFor = [&](uint32_t number) {
    if (threadPartPrefix == 0) return part;
    return GraphletPart{part.part, part.parts, threadPartPrefix, number, threads};
  };

  auto stopAll = [&] {
    halt = true;
    haltSource.request_stop();
  };
  auto work = [&](unsigned self) {
    WorkerShare& mine = sharing.shares[self];
    mine.lastWorked = Clock::now();
    try {
      // Each thread makes its own counter, so that their tables are set up in
      // parallel; a counter given (counting one bin after another) is reused.
      if (!counters[self]) {
        counters[self] = std::make_unique<BlockCounter<Source>>(index, options, static_cast<uint32_t>(maxNodes), part);
      }
      BlockCounter<Source>& counter = *counters[self];
      counter.shareWork(sharing, self, threadPartPrefix == 0);
      std::size_t nextOwnRange = 0;
      while (!halt.load(std::memory_order_relaxed)) {
        // A thread looking for work counts as busy, so that no thread ends
        // while another may still take work that could be shared.
        sharing.busyThreads.fetch_add(1, std::memory_order_acq_rel);
        bool blockFound = false;
        if (threadPartPrefix != 0 && nextOwnRange < ownRanges.size()) {
          // Every thread visits every root, for its own part, before it takes work from others.
          const auto [begin, end] = ownRanges[nextOwnRange++];
          mine.part.store(self, std::memory_order_release);
          mine.roots.assign(begin, end);
          blockFound = true;
        } else if (!handOutOver.load(std::memory_order_acquire)) {
          const std::lock_guard<std::mutex> lock(handOut);
          std::size_t begin = 0;
          std::size_t end = 0;
          if (!handOutOver && nextBlock(begin, end)) {
            mine.roots.assign(static_cast<uint32_t>(begin), static_cast<uint32_t>(end));
            handedOutEnd.store(end, std::memory_order_release);
            blockFound = true;
          } else {
            handOutOver = true;
          }
        }
        bool statesFound = !blockFound && threadPartPrefix != 0 && takeStates(self, kStatesWorthSplitting);
        if (!blockFound && !statesFound) blockFound = takeRoots(self);
        if (!blockFound && !statesFound) statesFound = takeStates(self, BlockCounter<Source>::kFewestStatesToGive);
        if (blockFound || statesFound) {
          if (statesFound) mine.part.store(mine.givenPart, std::memory_order_release);
          counter.setPart(partFor(mine.part.load(std::memory_order_relaxed)));
          uint32_t firstRoot = mine.givenRoot;
          if (blockFound) {
            uint32_t end = 0;
            mine.roots.read(firstRoot, end);
          }
          mine.workRoot.store(firstRoot, std::memory_order_relaxed);
          if (startsWork) startsWork(self, firstRoot);
          mine.busy.store(true);
          const bool counted =
              blockFound ? counter.countSharedBlock(counting) : counter.countGivenStates(mine.givenStates, counting);
          stopCounting(sharing, self);
          mine.lastWorked = Clock::now();
          sharing.busyThreads.fetch_sub(1, std::memory_order_acq_rel);
          if (!counted) stopAll();
          continue;
        }
        if (sharing.busyThreads.fetch_sub(1, std::memory_order_acq_rel) == 1 && handOutOver) return;
        // Nothing to take for now: look again soon, without holding a core.
        std::this_thread::sleep_for(std::chrono::microseconds(kIdleWaitMicroseconds));
        if (handOutOver && sharing.busyThreads.load(std::memory_order_acquire) == 0) return;
      }
    } catch (...) {
      // The failure reaches the caller once the others have stopped.
      stopCounting(sharing, self);
      stopAll();
      throw;
    }
  };
  {
    ThreadGroup pool;
    try {
      for (unsigned t = 1; t < threads; ++t) pool.start(work, t);
    } catch (...) {
      // The threads that started stop at their next slot.
      stopAll();
      throw;
    }
    work(0);
    pool.join();
  }
  if (halt) return false;
  // The last report can come after the last root: a stop asked for in it still cancels.
  if (progress && (!reportProgress() || stop.stop_requested())) return false;
  std::vector<Clock::time_point> ends;
  for (const WorkerShare& share : sharing.shares) ends.push_back(share.lastWorked);
  std::sort(ends.begin(), ends.end());
  lastAloneSeconds = ends.size() < 2 ? 0 : std::chrono::duration<double>(ends.back() - ends[ends.size() - 2]).count();
  return true;
}

// The distinct time stamps of the unique events: how many, and the smallest
// gap between two of them (UINT64_MAX with fewer than two), found on `threads` threads.
struct TimeStamps {
  std::size_t count = 0;
  uint64_t smallestGap = UINT64_MAX;
};
template <typename Source>
TimeStamps timeStamps(const Source& index, unsigned threads) {
  const std::size_t roots = index.uniqueEventCount();
  std::vector<TimeStamps> parts(threads);
  auto surveyPart = [&](unsigned part) {
    TimeStamps& mine = parts[part];
    for (std::size_t u = roots * part / threads; u < roots * (part + 1) / threads; ++u) {
      if (u > 0 && index.timeOf(u) == index.timeOf(u - 1)) continue;
      ++mine.count;
      // Unique events are in time order: a new stamp is later than the one
      // before, by less than 2^64 (the difference is taken unsigned: it may pass INT64_MAX).
      if (u > 0) {
        const uint64_t gap = static_cast<uint64_t>(index.timeOf(u)) - static_cast<uint64_t>(index.timeOf(u - 1));
        mine.smallestGap = std::min(mine.smallestGap, gap);
      }
    }
  };
  ThreadGroup pool;
  for (unsigned part = 1; part < threads; ++part) pool.start(surveyPart, part);
  surveyPart(0);
  pool.join();
  TimeStamps total;
  for (const TimeStamps& part : parts) {
    total.count += part.count;
    total.smallestGap = std::min(total.smallestGap, part.smallestGap);
  }
  return total;
}

// Whether the threads of a count share time steps (see ThreadSharing);
// `estimatedCost` is the sum of the roots' estimated costs.
template <typename Source>
bool sharesTimeSteps(const Source& index, const evtmotif::CountOptions& options, unsigned threads,
                     uint64_t maxNodes, ThreadSharing sharing, double estimatedCost) {
  // Without extensions there is nothing to share; codes that do not pack
  // cannot pass between threads.
  if (threads < 2 || options.k_max < 2 || sharing == ThreadSharing::kRootBlocks || sharing == ThreadSharing::kParts ||
      !BlockCounter<Source>::codesPack(options.k_max, maxNodes)) {
    return false;
  }
  if (sharing == ThreadSharing::kTimeSteps) return true;
  // Threads that step together wait for the slowest at every step: with
  // more threads than cores, that is a wait for a core at every step.
  if (threads > std::max(1u, std::thread::hardware_concurrency())) return false;
  const std::size_t roots = index.uniqueEventCount();
  const TimeStamps stamps = timeStamps(index, threads);
  // Graphlets of up to three events in a window that holds at most one later
  // time stamp: the states that wait are of two events and wait for one step
  // only, so blocks of roots, with small tables, take a few MiB per thread
  // and wait for no one at each step (SFHH k 3, delta_t 20, 15 threads:
  // 0.315 s and 243 MiB against 0.441 s and 144 MiB in steps; one thread
  // 2.9 s and 128 MiB). With more events the states of a step are many more
  // (SFHH's first 300,000 events at k 4, n 3: 228 MiB in blocks against 77
  // in steps and 45 on one thread), and steps keep them once.
  if (options.k_max <= 3 && options.delta_t >= 0 && static_cast<uint64_t>(options.delta_t) / 2 < stamps.smallestGap) {
    return false;
  }
  return roots >= stamps.count * std::size_t{kEventsPerStepPerThread} * threads &&
         estimatedCost >= static_cast<double>(stamps.count) * kStepCostPerThread * threads;
}

// Counts on `threads` threads that share each time step's slots (see
// ThreadSharing): one step after the other, every thread counts the states
// of its own slots of the step, then takes in the states that every thread
// sent it in that step. The progress lines are written by thread 0, a step
// at a time.
template <typename Source>
evtmotif::CountResult countSharingTimeSteps(const Source& index, const evtmotif::CountOptions& options,
                                            unsigned threads, uint64_t maxNodes,
                                            const evtmotif::ProgressCallback& progress, const std::stop_token& stop,
                                            const GraphletPart& part) {
  const std::size_t roots = index.uniqueEventCount();
  std::vector<std::unique_ptr<BlockCounter<Source>>> counters(threads);
  StepMailboxes mail(threads);
  // A thread that stops (cancelled, or failing) says so here; the others
  // stop at their next step, or while they wait for the one that stopped.
  std::atomic<bool> halt{false};
  auto work = [&](unsigned self) {
    // However it ends, the threads waiting for this one's next step stop waiting.
    struct Leave {
      StepMailboxes& mail;
      unsigned self;
      ~Leave() { mail.leave(self); }
    } leave{mail, self};
    try {
      // Each thread makes its own counter, so that their tables are set up in parallel.
      counters[self] = std::make_unique<BlockCounter<Source>>(index, options, static_cast<uint32_t>(maxNodes), part);
      BlockCounter<Source>& counter = *counters[self];
      counter.shareSteps(mail, self);
      uint64_t steps = 0;
      for (std::size_t begin = 0; begin < roots && !halt.load(std::memory_order_relaxed); ++steps) {
        // Every thread finds the step's end itself: no thread waits for a list of steps.
        std::size_t end = begin + 1;
        while (end < roots && index.timeOf(end) == index.timeOf(begin)) ++end;
        if (self == 0 && progress && !progress(index.firstEventOf(begin), index.firstEventOf(end))) {
          halt = true;
          return;
        }
        if (!counter.countStep(begin, end, static_cast<unsigned>(steps % 2), stop)) {
          halt = true;
          return;
        }
        mail.finishStep(self, steps + 1);
        if (!mail.readWhenFinished(steps + 1, halt, [&](unsigned from) { counter.receiveStates(from); })) return;
        begin = end;
      }
    } catch (...) {
      // The failure reaches the caller once the others have stopped.
      halt = true;
      throw;
    }
  };
  {
    ThreadGroup pool;
    try {
      for (unsigned self = 1; self < threads; ++self) pool.start(work, self);
    } catch (...) {
      // The threads that started stop at their next step.
      halt = true;
      throw;
    }
    work(0);
    pool.join();
  }
  if (halt) return emptyResult(evtmotif::CountStatus::kCancelled, threads);
  return mergeCounters(counters, index.maxNodeId(), threads);
}

// Counts every graphlet rooted at every unique event of `index` on
// `options.threads` threads (0 counts as 1), divided among them as `schedule`
// says. Fills every field of the result but the times. A request on `stop`
// ends the count (status kCancelled) before the next slot's states are
// extended, on every thread.
template <typename Source>
evtmotif::CountResult countWithSource(const Source& index, const evtmotif::CountOptions& options,
                                      const evtmotif::ProgressCallback& progress, const Schedule& schedule,
                                      const std::stop_token& stop) {
  using evtmotif::CountStatus;
  const std::size_t roots = index.uniqueEventCount();
  // A thread needs a root of its own to start with: more would only wait.
  const auto threads = static_cast<unsigned>(std::clamp<std::size_t>(options.threads, 1, std::max<std::size_t>(1, roots)));
  const uint64_t maxNodes = maxGraphletNodes(options, index);
  if (maxNodes > evtmotif::kMaxGraphletNodes) return emptyResult(CountStatus::kTooManyNodes, threads);
  std::vector<std::unique_ptr<BlockCounter<Source>>> counters(threads);

  const GraphletPart& part = schedule.part;
  if (threads == 1) {
    counters[0] = std::make_unique<BlockCounter<Source>>(index, options, static_cast<uint32_t>(maxNodes), part);
    const evtmotif::ProgressCallback* perRoot = progress ? &progress : nullptr;
    if (!counters[0]->countBlock(0, roots, perRoot, stop)) return emptyResult(CountStatus::kCancelled, threads);
    return mergeCounters(counters, index.maxNodeId(), threads);
  }

  // Roots vary enormously in cost: blocks are handed out one at a time by
  // estimated cost, shrinking as the work runs out, and threads that run out
  // take work from the others, so that the end of the count does not depend
  // on the estimate.
  const std::vector<double> costSums = rootCostSums(index, options.k_max, threads);
  if (sharesTimeSteps(index, options, threads, maxNodes, schedule.sharing, costSums[roots])) {
    return countSharingTimeSteps(index, options, threads, maxNodes, progress, stop, schedule.part);
  }
  const bool byParts = schedule.sharing == ThreadSharing::kParts ||
                      (schedule.sharing == ThreadSharing::kChosen && partsPay(options, costSums));
  const uint32_t threadPartPrefix = threadPartPrefixOf(byParts, schedule.part, options.k_max);
  const std::size_t share = std::size_t{threads} * std::max(1u, schedule.blocksPerThread);
  std::size_t nextRoot = 0;
  double lastAloneSeconds = 0;
  const bool complete = countSharingWork(
      index, options, threads, maxNodes,
      [&](std::size_t& begin, std::size_t& end) {
        if (nextRoot >= roots) return false;
        begin = nextRoot;
        end = begin + std::max<std::size_t>(1, (roots - begin) / share);
        nextRoot = end;
        return true;
      },
      costSums, progress, stop, counters, lastAloneSeconds, schedule.part, threadPartPrefix);
  if (!complete) return emptyResult(CountStatus::kCancelled, threads);
  evtmotif::CountResult result = mergeCounters(counters, index.maxNodeId(), threads);
  result.figures.lastThreadAloneSeconds = lastAloneSeconds;
  return result;
}

// The unique root whose first copy is the first at or after position
// `position` of the network's time-ordered event list.
template <typename Source>
std::size_t rootAtPosition(const Source& index, std::size_t position) {
  std::size_t low = 0;
  std::size_t high = index.uniqueEventCount();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (index.firstEventOf(middle) < position) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

// Counts, as countWithSource does, only the roots that `rootBlocks` hands out
// (positions in the network's time-ordered event list), with
// `options.threads` threads taking blocks as they finish one.
template <typename Source>
evtmotif::CountResult countRootBlocksWithSource(const Source& index, const evtmotif::CountOptions& options,
                                                const evtmotif::RootBlockSource& rootBlocks) {
  using evtmotif::CountStatus;
  const unsigned threads = std::max(1u, options.threads);
  const uint64_t maxNodes = maxGraphletNodes(options, index);
  if (maxNodes > evtmotif::kMaxGraphletNodes) return emptyResult(CountStatus::kTooManyNodes, threads);
  std::vector<std::unique_ptr<BlockCounter<Source>>> counters(threads);
  double lastAloneSeconds = 0;
  const bool complete = countSharingWork(
      index, options, threads, maxNodes,
      [&](std::size_t& begin, std::size_t& end) {
        std::size_t firstRoot = 0;
        std::size_t endRoot = 0;
        do {
          if (!rootBlocks(firstRoot, endRoot)) return false;
          begin = rootAtPosition(index, firstRoot);
          end = std::max(begin, rootAtPosition(index, endRoot));
        } while (begin == end);
        return true;
      },
      {}, {}, {}, counters, lastAloneSeconds);
  if (!complete) return emptyResult(CountStatus::kCancelled, threads);
  evtmotif::CountResult result = mergeCounters(counters, index.maxNodeId(), threads);
  result.figures.lastThreadAloneSeconds = lastAloneSeconds;
  return result;
}

// Counts bin by bin; defined below.
template <typename Source>
evtmotif::CountResult countBinsWithSource(const Source& index, const evtmotif::CountOptions& options,
                                          const evtmotif::ProgressCallback& progress, const std::stop_token& stop,
                                          const GraphletPart& part = {},
                                          const std::vector<std::pair<uint32_t, uint32_t>>* rootRanges = nullptr);

// More work for a count of ranges of unique roots (see
// evtmotif::RootRangeSource): ranges in root order and the part of their
// graphlets, or no ranges when it is over.
struct UniqueRootWork {
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  GraphletPart part;
};
using UniqueRootWorkSource = std::function<UniqueRootWork()>;

// Adds the timeline of `part` to that of `total` (rows by bin, then code), and
// their tables as addResult does.
inline void addTimedResult(evtmotif::CountResult& total, const evtmotif::CountResult& part);

// Counts, as countWithSource does, only the unique roots of `rootRanges`
// ([begin, end), in root order), divided among the threads as
// countWithSource divides a whole count (parts from k_max 4 on, else blocks).
// `progress` is told of the positions as their roots are started, in order;
// a request on `stop` cancels the count. With a bin width, counts bin by bin
// within the ranges (countBinsWithSource). With `moreWork`, once the ranges
// given so far are counted, it is asked for more until it gives none: each
// answer is counted on all the threads, into the same tables.
template <typename Source>
evtmotif::CountResult countUniqueRootRanges(const Source& index, const evtmotif::CountOptions& options,
                                            const std::vector<std::pair<uint32_t, uint32_t>>& rootRanges,
                                            const evtmotif::ProgressCallback& progress,
                                            const std::stop_token& stop = {},
                                            const UniqueRootWorkSource& moreWork = {}) {
  using evtmotif::CountStatus;
  const unsigned threads = std::max(1u, options.threads);
  const uint64_t maxNodes = maxGraphletNodes(options, index);
  if (maxNodes > evtmotif::kMaxGraphletNodes) return emptyResult(CountStatus::kTooManyNodes, threads);
  // The work of each round: the ranges given, then each answer of moreWork.
  UniqueRootWork round{rootRanges, {}};
  bool firstRound = true;
  auto nextRound = [&] {
    firstRound = false;
    round = moreWork ? moreWork() : UniqueRootWork{};
    return !round.ranges.empty();
  };
  if (options.binWidth > 0) {
    evtmotif::CountResult whole = emptyResult(CountStatus::kComplete, threads);
    do {
      if (round.ranges.empty()) continue;
      evtmotif::CountResult part = countBinsWithSource(
          index, options, firstRound ? progress : evtmotif::ProgressCallback{}, stop, round.part, &round.ranges);
      if (part.status == CountStatus::kCancelled) return part;
      if (firstRound && !moreWork) return part;
      addTimedResult(whole, part);
    } while (nextRound());
    return whole;
  }
  std::vector<std::unique_ptr<BlockCounter<Source>>> counters(threads);
  const std::vector<double> costSums = threads > 1 ? rootCostSums(index, options.k_max, threads) : std::vector<double>{};
  const bool byParts = threads > 1 && partsPay(options, costSums);
  double lastAloneSeconds = 0;
  do {
    const std::vector<std::pair<uint32_t, uint32_t>>& ranges = round.ranges;
    if (ranges.empty()) continue;
    const uint32_t threadPartPrefix = threadPartPrefixOf(byParts, round.part, options.k_max);
    // Blocks go out in list order, each 1/threads of the roots left.
    RangeBlocks blocks(ranges, threads);
    double roundAloneSeconds = 0;
    const bool complete = countSharingWork(
        index, options, threads, maxNodes, [&](std::size_t& begin, std::size_t& end) { return blocks.next(begin, end); },
        {}, firstRound ? progress : evtmotif::ProgressCallback{}, stop, counters, roundAloneSeconds, round.part,
        threadPartPrefix, &ranges);
    if (!complete) return emptyResult(CountStatus::kCancelled, threads);
    lastAloneSeconds += roundAloneSeconds;
  } while (nextRound());
  if (std::ranges::none_of(counters, [](const auto& counter) { return counter != nullptr; })) {
    return emptyResult(CountStatus::kComplete, threads);
  }
  evtmotif::CountResult result = mergeCounters(counters, index.maxNodeId(), threads);
  result.figures.lastThreadAloneSeconds = lastAloneSeconds;
  return result;
}

// Counts, as countWithSource does, only the roots at the positions `ranges`
// ([first, end) in the network's time-ordered event list, in list order),
// then the work that `moreRanges` gives, as countUniqueRootRanges does.
template <typename Source>
evtmotif::CountResult countRootRangesWithSource(const Source& index, const evtmotif::CountOptions& options,
                                                const std::vector<std::pair<std::size_t, std::size_t>>& ranges,
                                                const evtmotif::ProgressCallback& progress,
                                                const evtmotif::RootRangeSource& moreRanges = {}) {
  auto uniqueRoots = [&](const std::vector<std::pair<std::size_t, std::size_t>>& positions) {
    std::vector<std::pair<uint32_t, uint32_t>> rootRanges;
    for (const auto& [first, end] : positions) {
      const std::size_t begin = rootAtPosition(index, first);
      const std::size_t stop = std::max(begin, rootAtPosition(index, end));
      if (begin == stop) continue;
      rootRanges.emplace_back(static_cast<uint32_t>(begin), static_cast<uint32_t>(stop));
    }
    return rootRanges;
  };
  // An answer whose roots are all copies of earlier events counts nothing: ask again.
  UniqueRootWorkSource more;
  if (moreRanges) {
    more = [&] {
      for (;;) {
        const evtmotif::RootRangeWork work = moreRanges();
        if (work.ranges.empty()) return UniqueRootWork{};
        UniqueRootWork unique{uniqueRoots(work.ranges), processPart(work.part, work.parts, options.k_max)};
        if (!unique.ranges.empty()) return unique;
      }
    };
  }
  return countUniqueRootRanges(index, options, uniqueRoots(ranges), progress, {}, more);
}

// The start of the bin of time `time`: the largest whole multiple of `width`
// at or below it (so negative times too).
inline int64_t binStart(int64_t time, int64_t width) {
  const int64_t quotient = time / width;
  return (time % width != 0 && time < 0 ? quotient - 1 : quotient) * width;
}

// Adds the tables of `part` to those of `total` (codes and orbit keys in byte
// order, node orbit counts by node and key); a sum past 2^64 - 1 makes the
// status kCountOverflow.
inline void addResult(evtmotif::CountResult& total, const evtmotif::CountResult& part) {
  bool overflowed = false;
  auto add = [&](uint64_t a, uint64_t b) {
    addChecked(a, b, overflowed);
    return a;
  };
  std::vector<evtmotif::GraphletCount> codes;
  codes.reserve(total.graphletCounts.size() + part.graphletCounts.size());
  auto a = total.graphletCounts.begin();
  auto b = part.graphletCounts.begin();
  while (a != total.graphletCounts.end() || b != part.graphletCounts.end()) {
    if (b == part.graphletCounts.end() || (a != total.graphletCounts.end() && a->code < b->code)) {
      codes.push_back(*a++);
    } else if (a == total.graphletCounts.end() || b->code < a->code) {
      codes.push_back(*b++);
    } else {
      codes.push_back({a->code, add(a->count, b->count)});
      ++a;
      ++b;
    }
  }
  total.graphletCounts = std::move(codes);
  // Orbit keys of both, and each side's counts under the merged numbering.
  std::vector<std::string> keys;
  std::set_union(total.orbitKeys.begin(), total.orbitKeys.end(), part.orbitKeys.begin(), part.orbitKeys.end(),
                 std::back_inserter(keys));
  auto renumbered = [&](const evtmotif::CountResult& result) {
    std::vector<uint32_t> number(result.orbitKeys.size());
    for (std::size_t k = 0; k < number.size(); ++k) {
      number[k] = static_cast<uint32_t>(std::lower_bound(keys.begin(), keys.end(), result.orbitKeys[k]) - keys.begin());
    }
    std::vector<evtmotif::NodeOrbitCount> counts = result.nodeOrbitCounts;
    for (evtmotif::NodeOrbitCount& entry : counts) entry.orbit = number[entry.orbit];
    return counts;
  };
  const std::vector<evtmotif::NodeOrbitCount> mine = renumbered(total);
  const std::vector<evtmotif::NodeOrbitCount> theirs = renumbered(part);
  std::vector<evtmotif::NodeOrbitCount> orbits;
  orbits.reserve(mine.size() + theirs.size());
  auto before = [](const evtmotif::NodeOrbitCount& x, const evtmotif::NodeOrbitCount& y) {
    return x.node != y.node ? x.node < y.node : x.orbit < y.orbit;
  };
  auto m = mine.begin();
  auto t = theirs.begin();
  while (m != mine.end() || t != theirs.end()) {
    if (t == theirs.end() || (m != mine.end() && before(*m, *t))) {
      orbits.push_back(*m++);
    } else if (m == mine.end() || before(*t, *m)) {
      orbits.push_back(*t++);
    } else {
      orbits.push_back({m->node, m->orbit, add(m->count, t->count)});
      ++m;
      ++t;
    }
  }
  total.orbitKeys = std::move(keys);
  total.nodeOrbitCounts = std::move(orbits);
  addSaturating(total.totalGraphlets, part.totalGraphlets);
  total.figures.statesVisited += part.figures.statesVisited;
  if (overflowed || part.status == evtmotif::CountStatus::kCountOverflow) {
    total.status = evtmotif::CountStatus::kCountOverflow;
  }
}

inline void addTimedResult(evtmotif::CountResult& total, const evtmotif::CountResult& part) {
  bool overflowed = false;
  std::vector<evtmotif::TimelineCount> rows;
  rows.reserve(total.timeline.size() + part.timeline.size());
  auto before = [](const evtmotif::TimelineCount& x, const evtmotif::TimelineCount& y) {
    return x.start != y.start ? x.start < y.start : x.code < y.code;
  };
  auto a = total.timeline.begin();
  auto b = part.timeline.begin();
  while (a != total.timeline.end() || b != part.timeline.end()) {
    if (b == part.timeline.end() || (a != total.timeline.end() && before(*a, *b))) {
      rows.push_back(*a++);
    } else if (a == total.timeline.end() || before(*b, *a)) {
      rows.push_back(*b++);
    } else {
      uint64_t sum = a->count;
      addChecked(sum, b->count, overflowed);
      rows.push_back({a->start, a->code, sum});
      ++a;
      ++b;
    }
  }
  total.timeline = std::move(rows);
  addResult(total, part);
  if (overflowed) total.status = evtmotif::CountStatus::kCountOverflow;
}

// Counts as countWithSource does, bin by bin (the roots with start <= time <
// start + options.binWidth, starts whole multiples of the width), so that no
// state of one bin merges with one of another: a graphlet counts in the bin
// of its root, and the bins' tables add up to the whole count's. Returns the
// whole count with its timeline. On many threads it is one count whose pieces
// of work never cross a bin's edge (blocks end there, and work taken from a
// thread is of that thread's bin): a thread that starts a piece of another
// bin first adds its tables to the bin they were counted for, so the threads
// never wait for each other at a bin's edge. With `part`, the count keeps
// that part of every bin's graphlets (as countWithSource does); with
// `rootRanges` (ranges of unique roots in order), only those roots are
// counted: the parts' and the ranges' timelines add up, bin by bin, to the
// whole count's.
template <typename Source>
evtmotif::CountResult countBinsWithSource(const Source& index, const evtmotif::CountOptions& options,
                                          const evtmotif::ProgressCallback& progress, const std::stop_token& stop,
                                          const GraphletPart& part,
                                          const std::vector<std::pair<uint32_t, uint32_t>>* rootRanges) {
  using evtmotif::CountStatus;
  const std::size_t roots = index.uniqueEventCount();
  const auto threads =
      static_cast<unsigned>(std::clamp<std::size_t>(options.threads, 1, std::max<std::size_t>(1, roots)));
  const uint64_t maxNodes = maxGraphletNodes(options, index);
  if (maxNodes > evtmotif::kMaxGraphletNodes) return emptyResult(CountStatus::kTooManyNodes, threads);
  // The roots of each bin within each range (a bin cut by a range's end comes in pieces).
  const std::vector<std::pair<uint32_t, uint32_t>> everyRoot{{0, static_cast<uint32_t>(roots)}};
  std::vector<int64_t> starts;
  std::vector<std::pair<uint32_t, uint32_t>> binRoots;
  for (const auto& [rangeBegin, rangeEnd] : rootRanges != nullptr ? *rootRanges : everyRoot) {
    for (std::size_t begin = rangeBegin; begin < rangeEnd;) {
      const int64_t start = binStart(index.timeOf(begin), options.binWidth);
      std::size_t end = begin + 1;
      while (end < rangeEnd && binStart(index.timeOf(end), options.binWidth) == start) ++end;
      starts.push_back(start);
      binRoots.emplace_back(static_cast<uint32_t>(begin), static_cast<uint32_t>(end));
      begin = end;
    }
  }
  auto binOf = [&](std::size_t root) {
    return static_cast<std::size_t>(
        std::upper_bound(binRoots.begin(), binRoots.end(), root,
                         [](std::size_t r, const std::pair<uint32_t, uint32_t>& bin) { return r < bin.second; }) -
        binRoots.begin());
  };
  std::vector<evtmotif::CountResult> results(starts.size());
  std::vector<std::unique_ptr<BlockCounter<Source>>> counters(threads);

  if (threads == 1) {
    counters[0] = std::make_unique<BlockCounter<Source>>(index, options, static_cast<uint32_t>(maxNodes), part);
    const evtmotif::ProgressCallback* perRoot = progress ? &progress : nullptr;
    for (std::size_t b = 0; b < binRoots.size(); ++b) {
      if (!counters[0]->countBlock(binRoots[b].first, binRoots[b].second, perRoot, stop)) {
        return emptyResult(CountStatus::kCancelled, threads);
      }
      results[b] = mergeCounters(std::vector<const CounterTables*>{counters[0].get()}, index.maxNodeId());
      clearTables(*counters[0]);
    }
  } else {
    const std::vector<double> costSums = rootCostSums(index, options.k_max, threads);
    const uint32_t threadPartPrefix = threadPartPrefixOf(partsPay(options, costSums), part, options.k_max);
    // The bin whose counts each thread's tables hold, and the tables' way into it.
    constexpr std::size_t kNoBin = SIZE_MAX;
    std::vector<std::size_t> binOfTables(threads, kNoBin);
    std::mutex adding;
    auto addTables = [&](unsigned self) {
      if (binOfTables[self] == kNoBin) return;
      const evtmotif::CountResult part =
          mergeCounters(std::vector<const CounterTables*>{counters[self].get()}, index.maxNodeId());
      clearTables(*counters[self]);
      const std::lock_guard<std::mutex> lock(adding);
      addResult(results[binOfTables[self]], part);
    };
    // Blocks go out in root order, each a share of the roots left, ending at the end of its bin.
    RangeBlocks blocks(binRoots, std::size_t{threads} * kBlocksPerThread);
    double lastAloneSeconds = 0;
    const bool complete = countSharingWork(
        index, options, threads, maxNodes, [&](std::size_t& begin, std::size_t& end) { return blocks.next(begin, end); },
        costSums, progress, stop, counters, lastAloneSeconds, part, threadPartPrefix, &binRoots,
        [&](unsigned self, uint32_t workRoot) {
          const std::size_t bin = binOf(workRoot);
          if (bin == binOfTables[self]) return;
          addTables(self);
          binOfTables[self] = bin;
        });
    if (!complete) return emptyResult(CountStatus::kCancelled, threads);
    for (unsigned self = 0; self < threads; ++self) {
      if (counters[self]) addTables(self);
    }
    releaseCounters(counters);
  }
  if (stop.stop_requested()) return emptyResult(CountStatus::kCancelled, threads);
  evtmotif::CountResult whole = emptyResult(CountStatus::kComplete, threads);
  for (std::size_t b = 0; b < starts.size();) {
    // The pieces of one bin come one after another.
    std::size_t next = b + 1;
    while (next < starts.size() && starts[next] == starts[b]) addResult(results[b], results[next++]);
    for (const evtmotif::GraphletCount& entry : results[b].graphletCounts) {
      whole.timeline.push_back({starts[b], entry.code, entry.count});
    }
    addResult(whole, results[b]);
    b = next;
  }
  return whole;
}

}  // namespace merged_state
