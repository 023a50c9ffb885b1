#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

// The states that threads sharing time steps pass to each other. Every slot
// has one owning thread; a state extended to a slot of another thread is
// written to the box from its thread to the owner's, and read by the owner
// once the writer has finished the step. Boxes alternate between even and
// odd steps: a writer fills the other box while its readers still read
// this one, and it cannot come back to this one before every reader has
// finished the next step, which needs this one read.
//
// There is no barrier: a thread goes on to its next step as soon as it has
// read what every other thread wrote in the last one, taking the boxes of
// the threads that finished first while the others still work.
class StepMailboxes {
 public:
  explicit StepMailboxes(unsigned threads)
      : threads_(threads), boxes_(std::size_t{threads} * threads * 2), finished_(threads) {}

  unsigned threads() const { return threads_; }

  // The thread that owns `slot`. Slots are scattered over the threads by a
  // multiplicative hash, so that each thread owns about as many events of
  // every time step, whatever the pattern of the slots.
  unsigned ownerOf(std::size_t slot) const {
    const uint64_t mixed = (uint64_t{static_cast<uint32_t>(slot)} * 0x9E3779B1u) & 0xFFFFFFFFu;
    return static_cast<unsigned>((mixed * threads_) >> 32);
  }

  std::vector<uint32_t>& box(unsigned from, unsigned to, unsigned parity) {
    return boxes_[(std::size_t{from} * threads_ + to) * 2 + parity].words;
  }

  // Thread `from` has written its boxes of its first `steps` steps.
  void finishStep(unsigned from, uint64_t steps) {
    finished_[from].steps.store(steps, std::memory_order_release);
    finished_[from].steps.notify_all();
  }

  // Thread `from` takes no more steps (its count is over, stopped or
  // failed): threads that wait for its next step stop waiting.
  void leave(unsigned from) {
    finished_[from].steps.fetch_or(kLeft, std::memory_order_acq_rel);
    finished_[from].steps.notify_all();
  }

  // Calls read(from) for every thread `from` once it has finished `steps`
  // steps, the first to finish first. Returns false, as soon as it sees
  // it, if `halt` was set or a thread left before that step: then some
  // thread may never finish.
  template <typename Read>
  bool readWhenFinished(uint64_t steps, const std::atomic<bool>& halt, Read read) {
    std::vector<unsigned> pending(threads_);
    for (unsigned from = 0; from < threads_; ++from) pending[from] = from;
    for (unsigned idle = 0; !pending.empty();) {
      if (halt.load(std::memory_order_relaxed)) return false;
      bool readOne = false;
      unsigned waitedOn = 0;  // the first thread not finished, and its step count as read
      uint64_t waitedCount = 0;
      for (std::size_t i = 0; i < pending.size();) {
        const uint64_t finished = finished_[pending[i]].steps.load(std::memory_order_acquire);
        if ((finished & ~kLeft) >= steps) {
          read(pending[i]);
          pending[i] = pending.back();
          pending.pop_back();
          readOne = true;
        } else if ((finished & kLeft) != 0) {
          return false;
        } else {
          if (i == 0) {
            waitedOn = pending[i];
            waitedCount = finished;
          }
          ++i;
        }
      }
      // A thread that waits long gives its core away, and then sleeps until
      // the one it waits for finishes: there may be more threads than
      // cores, or other work on them, and a waiting thread that keeps
      // polling takes the time of the thread it waits for.
      idle = readOne ? 0 : idle + 1;
      if (idle >= kPollsBeforeSleep && !pending.empty()) {
        finished_[waitedOn].steps.wait(waitedCount, std::memory_order_acquire);
      } else if (idle >= kPollsBeforeYield) {
        std::this_thread::yield();
      }
    }
    return true;
  }

 private:
  static constexpr unsigned kPollsBeforeYield = 32;
  static constexpr unsigned kPollsBeforeSleep = 40;
  // Set in a thread's step count once it takes no more steps.
  static constexpr uint64_t kLeft = uint64_t{1} << 63;

  // A box and a step counter per cache line: different threads write them at once.
  struct alignas(64) Box {
    std::vector<uint32_t> words;
  };
  struct alignas(64) Finished {
    std::atomic<uint64_t> steps{0};
  };

  unsigned threads_;
  std::vector<Box> boxes_;
  std::vector<Finished> finished_;
};
