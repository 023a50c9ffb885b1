#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "network/event.h"

// The per-event progress line on standard error: for each root event i of
// `events`, "\revent # i (timestamp # t) - p%  [m min elapsed]", with the
// minutes counted from `start`. Lines are gathered in a buffer and written a
// few times a second: millions of events must not cost millions of system
// calls, and the display only needs to keep up with a reader. The buffer is
// written out on flush() and at destruction. The minutes are read from the
// clock every few calls of report(), so a line written at a minute's turn may
// still show the minute before.
class ProgressLine {
 public:
  ProgressLine(const std::vector<TEvent>& events, std::time_t start);
  // The same for a list of `eventCount` events held elsewhere, whose times
  // `timeOf` gives by position (for a count whose events are spread over processes).
  ProgressLine(std::size_t eventCount, std::function<int64_t(std::size_t)> timeOf, std::time_t start);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Reports events [first, end) of the list, about to be counted.
  void report(std::size_t first, std::size_t end);
  void flush();

 private:
  std::size_t eventCount_;
  std::function<int64_t(std::size_t)> timeOf_;
  std::time_t start_;
  std::string buffer_;
  unsigned callsSinceClock_ = 0;
  long long tailMinutes_ = -1;
  std::string tail_;  // "%  [<minutes> min elapsed]"
  // The texts of the last line's event number, of its time and of its
  // percentage with the tail.
  std::size_t lastNumber_ = 0;
  std::string numberText_;
  static constexpr int64_t kNoTenths = -2;
  int64_t lastTime_ = 0;
  std::string lastTimeText_;
  int64_t lastTenths_ = kNoTenths;
  std::string lastPercentText_;
  std::chrono::steady_clock::time_point lastFlush_ = std::chrono::steady_clock::now();
};
