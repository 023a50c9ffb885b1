#include "platform/thread_group.h"

#include <pthread.h>

#include <csignal>
#include <semaphore>
#include <thread>
#include <vector>

namespace {

class WorkerPool {
 public:
  // The pool that a child forked from this process finds in place of this
  // one, whose threads it does not have. This one stays reachable from it.
  explicit WorkerPool(WorkerPool* abandoned = nullptr) : abandoned_(abandoned) {
    // A worker going idle never allocates: it could not report a failure.
    idle_.reserve(kMostIdle);
  }

  void run(std::function<void()> job, std::function<void()> done) {
    Worker* worker = nullptr;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!idle_.empty()) {
        worker = idle_.back();
        idle_.pop_back();
      }
    }
    if (worker != nullptr) {
      worker->job = std::move(job);
      worker->done = std::move(done);
      worker->wake.release();
      return;
    }
    auto fresh = std::make_unique<Worker>();
    fresh->job = std::move(job);
    fresh->done = std::move(done);
    startThread(fresh.get());
    fresh.release();  // the thread owns it now
  }

 private:
  // Idle threads beyond this many end: a burst of counts side by side leaves no crowd behind.
  static constexpr std::size_t kMostIdle = 256;

  struct Worker {
    std::function<void()> job;
    std::function<void()> done;
    std::binary_semaphore wake{0};
  };

  void startThread(Worker* worker) {
    sigset_t every;
    sigset_t before;
    sigfillset(&every);
    // A new thread takes the signal mask of the one that starts it.
    pthread_sigmask(SIG_BLOCK, &every, &before);
    try {
      std::thread([this, worker] { serve(worker); }).detach();
    } catch (...) {
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
      throw;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }

  void serve(Worker* worker) {
    for (;;) {
      worker->job();
      worker->job = nullptr;
      // Idle before it says it is done: the next job may come at once, and
      // finds the worker's functions free to take it.
      const std::function<void()> done = std::move(worker->done);
      worker->done = nullptr;
      bool kept = false;
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (idle_.size() < kMostIdle) {
          idle_.push_back(worker);
          kept = true;
        }
      }
      done();
      if (!kept) break;
      worker->wake.acquire();
    }
    delete worker;
  }

  WorkerPool* abandoned_;
  std::mutex mutex_;
  std::vector<Worker*> idle_;
};

// Never destroyed: idle threads wait in it until the process ends.
WorkerPool* processPool = nullptr;

WorkerPool& pool() {
  static const bool ready = [] {
    processPool = new WorkerPool();
    pthread_atfork(nullptr, nullptr, [] { processPool = new WorkerPool(processPool); });
    return true;
  }();
  (void)ready;
  return *processPool;
}

}  // namespace

namespace worker_pool {

void run(std::function<void()> job, std::function<void()> done) { pool().run(std::move(job), std::move(done)); }

}  // namespace worker_pool

void parallel::touchPages(void* data, std::size_t bytes, unsigned threads) {
  constexpr std::size_t kPage = 4096;
  // A part per thread, of 1 MiB at least.
  constexpr std::size_t kSmallestPart = std::size_t{1} << 20;
  const std::size_t parts = std::min<std::size_t>(std::max(1u, threads), bytes / kSmallestPart);
  if (parts < 2) return;
  auto* bytesOf = static_cast<unsigned char*>(data);
  forEachRange(bytes, parts, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
    // A write that leaves the byte as it is: a read alone would map the shared zero page.
    for (std::size_t at = begin; at < end; at += kPage) std::atomic_ref<unsigned char>(bytesOf[at]).fetch_or(0);
  });
}
