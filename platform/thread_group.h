#pragma once

// The one way the system runs work on threads. A thread that the system
// refuses to start (std::system_error) or that runs out of memory never ends
// the process: the threads already running are waited for, and the failure
// reaches the thread that started them.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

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
    threads_.emplace_back([this, function = std::move(function), ... arguments = std::move(arguments)]() mutable {
      try {
        function(std::move(arguments)...);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(failureMutex_);
        if (!failure_) failure_ = std::current_exception();
      }
    });
  }

  // Waits for every thread, then rethrows the first exception one of them let escape.
  void join() {
    waitForAll();
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

 private:
  void waitForAll() {
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
    threads_.clear();
  }

  std::vector<std::thread> threads_;
  std::mutex failureMutex_;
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

}  // namespace parallel
