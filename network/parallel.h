#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace parallel {

// Runs task(0) .. task(tasks - 1) on up to `threads` threads, the calling one
// included; each thread takes the next task as it finishes one. Returns when
// all are done. When the system refuses a further thread, the threads that
// did start share the work. The first exception a task throws (running out of
// memory, say) stops the handing out of tasks and reaches the caller once
// every thread has stopped.
template <typename Task>
void forEachTask(std::size_t tasks, unsigned threads, const Task& task) {
  const std::size_t workers = std::min<std::size_t>(std::max(1u, threads), tasks);
  if (workers <= 1) {
    for (std::size_t i = 0; i < tasks; ++i) task(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::mutex failureMutex;
  std::exception_ptr failure;
  auto work = [&] {
    try {
      for (std::size_t i = next.fetch_add(1); i < tasks; i = next.fetch_add(1)) task(i);
    } catch (...) {
      next.store(tasks);
      const std::lock_guard<std::mutex> lock(failureMutex);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> pool;
  try {
    pool.reserve(workers - 1);
    for (std::size_t w = 1; w < workers; ++w) pool.emplace_back(work);
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  work();
  for (std::thread& thread : pool) thread.join();
  if (failure) std::rethrow_exception(failure);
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
