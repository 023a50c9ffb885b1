#include "output/progress_line.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <utility>

namespace {

constexpr std::size_t kFlushSize = 1 << 16;  // bytes gathered before a write
constexpr auto kFlushInterval = std::chrono::milliseconds(200);

}  // namespace

ProgressLine::ProgressLine(const std::vector<TEvent>& events, std::time_t start)
    : ProgressLine(events.size(), [&events](std::size_t i) { return events[i].time; }, start) {}

ProgressLine::ProgressLine(std::size_t eventCount, std::function<int64_t(std::size_t)> timeOf, std::time_t start)
    : eventCount_(eventCount), timeOf_(std::move(timeOf)), start_(start) {
  buffer_.reserve(kFlushSize + 256);
}

ProgressLine::~ProgressLine() { flush(); }

void ProgressLine::report(std::size_t first, std::size_t end) {
  const auto minutes = static_cast<long long>(std::difftime(std::time(nullptr), start_) / 60);
  for (std::size_t i = first; i < end; ++i) {
    const double percent = static_cast<double>(static_cast<float>(i)) * 100 / static_cast<double>(eventCount_);
    char line[160];
    const int length = std::snprintf(line, sizeof line,
                                     "\revent # %5zu (timestamp # %3" PRId64 ") - %.1f%%  [%lld min elapsed]",
                                     i, timeOf_(i), percent, minutes);
    buffer_.append(line, static_cast<std::size_t>(std::max(0, std::min<int>(length, sizeof line - 1))));
  }
  const auto now = std::chrono::steady_clock::now();
  if (buffer_.size() >= kFlushSize || now - lastFlush_ > kFlushInterval) {
    flush();
    lastFlush_ = now;
  }
}

void ProgressLine::flush() {
  if (buffer_.empty()) return;
  std::fwrite(buffer_.data(), 1, buffer_.size(), stderr);
  std::fflush(stderr);
  buffer_.clear();
}
