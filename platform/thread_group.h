#pragma once

// The one way the system runs work on threads. A thread that the system
// refuses to start (std::system_error) or that runs out of memory never ends
// the process: the threads already running are waited for, and the failure
// reaches the thread that started them.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace worker_pool {

// Runs `job` on a thread of the process's own: one that is idle, else a new
// one (std::system_error when the system refuses to start it), then `done`,
// once the thread is idle again, so that a job started after `done` may run
// on the same thread. A job never waits for another to finish first, so jobs
// may wait for each other. The threads stay for the next jobs: starting
// fifteen threads and ending them took half a millisecond, and a count starts
// threads a dozen times. They take no signals (a signal for the process
// reaches the program's own threads, which may hold it back), and a child
// forked from the process starts threads of its own. Neither function may throw.
void run(std::function<void()> job, std::function<void()> done);

}  // namespace worker_pool

// Threads that are always joined. join() rethrows the first exception a
// thread let escape; the destructor joins what is left while an exception
// (from start(), say) unwinds the caller.
class ThreadGroup {
 public:
  ThreadGroup() = default;
  ~ThreadGroup() { waitForAll(); }
  ThreadGroup(const ThreadGroup&) = delete;
  ThreadGroup& operator=(const ThreadGroup&) = delete;

  template <typename Function, typename... Arguments>
  void start(Function function, Arguments... arguments) {
    auto call = [function = std::move(function), ... arguments = std::move(arguments)]() mutable {
      function(std::move(arguments)...);
    };
    // The call (and what it holds) is gone before join() returns.
    auto held = std::make_shared<decltype(call)>(std::move(call));
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      ++running_;
    }
    try {
      worker_pool::run(
          [this, held]() mutable {
            try {
              (*held)();
            } catch (...) {
              const std::lock_guard<std::mutex> lock(mutex_);
              if (!failure_) failure_ = std::current_exception();
            }
            held.reset();
          },
          [this] { finished(); });
    } catch (...) {
      finished();  // it never started
      throw;
    }
  }

  // Waits for every thread, then rethrows the first exception one of them let escape.
  void join() {
    waitForAll();
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

 private:
  void finished() {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Notified under the lock: the group may be gone as soon as it is released.
    if (--running_ == 0) allFinished_.notify_all();
  }

  void waitForAll() {
    std::unique_lock<std::mutex> lock(mutex_);
    allFinished_.wait(lock, [this] { return running_ == 0; });
  }

  std::mutex mutex_;
  std::condition_variable allFinished_;
  std::size_t running_ = 0;
  std::exception_ptr failure_;
};

namespace parallel {

// Runs task(0) .. task(tasks - 1) on up to `threads` threads (never more than
// there are tasks), the calling one included; each thread takes the next task
// as it finishes one. The first failure (a thread that cannot start, a task
// that throws) stops the handing out of tasks and reaches the caller once
// every thread has stopped.
template <typename Task>
void forEachTask(std::size_t tasks, unsigned threads, const Task& task) {
  const std::size_t workers = std::min<std::size_t>(std::max(1u, threads), tasks);
  if (workers <= 1) {
    for (std::size_t i = 0; i < tasks; ++i) task(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    try {
      for (std::size_t i = next.fetch_add(1); i < tasks; i = next.fetch_add(1)) task(i);
    } catch (...) {
      next.store(tasks);
      throw;
    }
  };
  ThreadGroup pool;
  try {
    for (std::size_t w = 1; w < workers; ++w) pool.start(work);
  } catch (...) {
    next.store(tasks);
    throw;  // the group joins the started threads as this unwinds
  }
  std::exception_ptr ownFailure;
  try {
    work();
  } catch (...) {
    ownFailure = std::current_exception();
  }
  pool.join();
  if (ownFailure) std::rethrow_exception(ownFailure);
}

// Cuts [0, size) into `parts` ranges of about equal length and runs
// body(part, begin, end) for each on up to `threads` threads.
template <typename Body>
void forEachRange(std::size_t size, std::size_t parts, unsigned threads, const Body& body) {
  parts = std::max<std::size_t>(1, parts);
  forEachTask(parts, threads, [&](std::size_t part) {
    body(part, size * part / parts, size * (part + 1) / parts);
  });
}

// Touches every page of [data, data + bytes) on up to `threads` threads,
// leaving what the memory holds as it was. Fresh memory is given its pages
// one fault at a time as it is first touched, about 1.4 us a page of 4 KiB
// here (22 MiB: 8 ms on one thread, 1.6 ms on fifteen), so an array about to
// be written on one thread, or in scattered places, is touched on all first.
// Below a few MiB the threads would cost more than they save: nothing is done.
void touchPages(void* data, std::size_t bytes, unsigned threads);

// values.resize(size), with the memory of the new elements touched on
// `threads` threads first (see touchPages); it grows as resize() does.
template <typename T, typename Allocator>
void resizeTouchingPages(std::vector<T, Allocator>& values, std::size_t size, unsigned threads) {
  if (size > values.size()) {
    if (size > values.capacity()) values.reserve(std::max(size, 2 * values.capacity()));
    // The storage past size() is allocated and holds no element yet.
    touchPages(values.data() + values.size(), (size - values.size()) * sizeof(T), threads);
  }
  values.resize(size);
}

// A vector of `size` value-initialised elements, its pages touched on
// `threads` threads first (see touchPages).
template <typename T>
std::vector<T> vectorTouchingPages(std::size_t size, unsigned threads) {
  std::vector<T> values;
  resizeTouchingPages(values, size, threads);
  return values;
}

}  // namespace parallel
