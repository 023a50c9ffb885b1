#pragma once

#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// Threads that are always joined, and whose failures reach the thread that
// started them. When the system refuses to start one more thread
// (std::system_error from start()), or a thread runs out of memory, the
// threads already running are waited for instead of the process being ended:
// join() rethrows the first exception a thread let escape, and the destructor
// joins what is left while an exception unwinds the caller.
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
