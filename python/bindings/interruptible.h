#pragma once

#include <chrono>
#include <future>
#include <stop_token>
#include <utility>

#include <pybind11/pybind11.h>

// How often a waiting thread looks for signals and reports progress.
inline constexpr std::chrono::milliseconds kWaitSlice{50};

// Runs `work(stop token)` on a thread of its own while the calling thread
// waits without the GIL in short slices, so that Ctrl-C and progress reports
// reach Python during a long run. Between slices `betweenSlices()` runs with
// the GIL held and may raise. When Python raises while waiting, the work is
// asked to stop and the exception passes on once the work has ended.
template <typename Work, typename Slice>
auto runInterruptibly(Work work, Slice betweenSlices) {
  std::stop_source stop;
  auto running = std::async(std::launch::async, [&] { return work(stop.get_token()); });
  auto stopAndWait = [&] {
    stop.request_stop();
    pybind11::gil_scoped_release released;
    running.wait();
  };
  for (;;) {
    bool finished = false;
    {
      pybind11::gil_scoped_release released;
      finished = running.wait_for(kWaitSlice) == std::future_status::ready;
    }
    if (finished) break;
    if (PyErr_CheckSignals() != 0) {
      pybind11::error_already_set raised;
      stopAndWait();
      throw raised;
    }
    try {
      betweenSlices();
    } catch (...) {
      stopAndWait();
      throw;
    }
  }
  return running.get();
}
