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
  void finishStep(unsigned from, uint64_t steps) { finished_[from].steps.store(steps, std::memory_order_release); }

  // Calls read(from) for every thread `from` once it has finished `steps`
  // steps, the first to finish first. Returns false, as soon as it sees
  // it, if `halt` was set: then some thread may never finish.
  template <typename Read>
  bool readWhenFinished(uint64_t steps, const std::atomic<bool>& halt, Read read) {
    std::vector<unsigned> pending(threads_);
    for (unsigned from = 0; from < threads_; ++from) pending[from] = from;
    for (unsigned idle = 0; !pending.empty();) {
      if (halt.load(std::memory_order_relaxed)) return false;
      bool readOne = false;
      for (std::size_t i = 0; i < pending.size();) {
        if (finished_[pending[i]].steps.load(std::memory_order_acquire) >= steps) {
          read(pending[i]);
          pending[i] = pending.back();
          pending.pop_back();
          readOne = true;
        } else {
          ++i;
        }
      }
      // A thread that waits long gives its core away: there may be more
      // threads than cores.
      idle = readOne ? 0 : idle + 1;
      if (idle >= kPollsBeforeYield) std::this_thread::yield();
    }
    return true;
  }

 private:
  static constexpr unsigned kPollsBeforeYield = 1024;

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
