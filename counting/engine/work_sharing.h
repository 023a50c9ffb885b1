#pragma once

// What the threads of a count in blocks of roots share so that a thread that
// runs out of work takes part of a busy thread's: the roots of its block not
// yet started, or, where a few roots hold most of the work, part of the
// partial graphlets waiting in its tables. Estimates of cost guide the first
// division of the roots; the end of a count does not depend on them.

#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

// The roots [next, end) of a thread's block that it has not started, in one
// word: the owner's claim of its next root and a thief's cut of the end
// cannot cross.
class RootRange {
 public:
  // Sets the range of a block the owner is about to count; the range it had is empty.
  void assign(uint32_t begin, uint32_t end) { word_.store(pack(begin, end), std::memory_order_release); }

  // The owner takes root `root`, its next one; false once the roots from it on were taken.
  bool claim(uint32_t root) {
    uint64_t word = word_.load(std::memory_order_acquire);
    for (;;) {
      const uint32_t end = endOf(word);
      if (root >= end) return false;
      if (word_.compare_exchange_weak(word, pack(root + 1, end), std::memory_order_acq_rel)) return true;
    }
  }

  // A thief takes the roots [cut(next, end), end), where cut gives a root in
  // [next, end); false when no root is left to take. What cut reads of the
  // owner after the range's word is the owner's as it was for that range.
  template <typename Cut>
  bool takeTail(Cut cut, uint32_t& begin, uint32_t& end) {
    uint64_t word = word_.load(std::memory_order_acquire);
    for (;;) {
      const uint32_t next = nextOf(word);
      const uint32_t last = endOf(word);
      if (next >= last) return false;
      const uint32_t middle = cut(next, last);
      if (word_.compare_exchange_weak(word, pack(next, middle), std::memory_order_acq_rel)) {
        begin = middle;
        end = last;
        return true;
      }
    }
  }

  // A snapshot, for choosing whom to take from.
  void read(uint32_t& next, uint32_t& end) const {
    const uint64_t word = word_.load(std::memory_order_relaxed);
    next = nextOf(word);
    end = endOf(word);
  }

 private:
  static uint64_t pack(uint32_t next, uint32_t end) { return uint64_t{next} << 32 | end; }
  static uint32_t nextOf(uint64_t word) { return static_cast<uint32_t>(word >> 32); }
  static uint32_t endOf(uint64_t word) { return static_cast<uint32_t>(word); }

  std::atomic<uint64_t> word_{0};
};

// What one thread of a count shows the others. Threads that want part of
// another's waiting states set their bits in its askers; it answers all of
// them at its next slot or within a few states, writing the states it gives
// each into that thread's givenStates before it sets that thread's answer.
struct alignas(64) WorkerShare {
  static constexpr int kNobody = -1;
  enum Answer : int { kWaiting, kGiven, kNothing };

  explicit WorkerShare(unsigned threads) : askers((threads + 63) / 64) {}

  RootRange roots;
  std::atomic<uint32_t> part{0};           // the part of the graphlets it keeps (set before its roots)
  std::atomic<bool> busy{false};           // has roots or states to count
  std::atomic<uint64_t> waitingStates{0};  // states in its tables, not yet extended
  std::vector<std::atomic<uint64_t>> askers;  // bit t of word t / 64: thread t asks
  std::atomic<bool> asked{false};          // some bit of askers may be set
  std::atomic<int> answer{kWaiting};       // to this thread's own request
  std::vector<uint32_t> givenStates;       // see BlockCounter::splitWaitingStates
  uint32_t givenPart = 0;                  // the part those states belong to
  // A root of the piece of work it counts (set before the piece starts), and
  // the giver's, for states it was given: a count by the time of the root
  // keeps every piece within one bin, so any root of it names the bin.
  std::atomic<uint32_t> workRoot{0};
  uint32_t givenRoot = 0;
  std::chrono::steady_clock::time_point lastWorked;  // when it last finished a piece of work
};

// The shares of all the threads of one count, and how many are busy: when
// none is and no block is left to hand out, the count is over.
struct WorkSharing {
  explicit WorkSharing(unsigned threads) {
    for (unsigned t = 0; t < threads; ++t) shares.emplace_back(threads);
  }

  std::deque<WorkerShare> shares;
  std::atomic<unsigned> busyThreads{0};
  // Reports the roots started since the last report, when no other thread
  // is reporting; false when the count is to stop. Empty: no progress shown.
  std::function<bool()> reportProgress;
};

// Thread `self` has stopped counting: the threads still asking it for states
// get nothing. An asker sets its bit and then reads busy, this thread clears
// busy and then takes the bits, so one of the two sees the other.
inline void stopCounting(WorkSharing& sharing, unsigned self) {
  WorkerShare& mine = sharing.shares[self];
  mine.busy.store(false);
  for (std::size_t word = 0; word < mine.askers.size(); ++word) {
    for (uint64_t bits = mine.askers[word].exchange(0); bits != 0; bits &= bits - 1) {
      WorkerShare& asker = sharing.shares[64 * word + static_cast<std::size_t>(std::countr_zero(bits))];
      asker.givenStates.clear();
      asker.answer.store(WorkerShare::kNothing);
      asker.answer.notify_one();
    }
  }
}
