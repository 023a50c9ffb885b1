#include "output/progress_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

constexpr std::size_t kFlushSize = 1 << 16;  // bytes gathered before a write
constexpr auto kFlushInterval = std::chrono::milliseconds(200);
constexpr unsigned kCallsPerClockRead = 64;

// Writes `value` right-aligned in `width` characters, as printf's %<width>d does.
char* writePadded(char* out, int64_t value, std::size_t width) {
  char digits[24];
  const auto length = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
  for (std::size_t pad = length; pad < width; ++pad) *out++ = ' ';
  std::memcpy(out, digits, length);
  return out + length;
}

// The tenths of `percent` as printf's %.1f rounds them, or -1 when only
// printf can tell: the tenths are rounded from the double's exact value, and
// only a value within a hair of a half tenth could round otherwise than its
// product by ten.
int64_t roundedTenths(double percent) {
  const double tenths = percent * 10;
  const double below = std::floor(tenths);
  if (std::fabs(tenths - below - 0.5) < 1e-6 || !(tenths < 1e15)) return -1;
  return static_cast<int64_t>(tenths - below < 0.5 ? below : below + 1);
}

// Writes `percent` as printf's %.1f does, its tenths rounded as roundedTenths gives them.
char* writePercent(char* out, double percent, int64_t rounded) {
  if (rounded < 0) {
    const int length = std::snprintf(out, 48, "%.1f", percent);
    return out + std::clamp(length, 0, 47);
  }
  out = writePadded(out, rounded / 10, 0);
  *out++ = '.';
  *out++ = static_cast<char>('0' + rounded % 10);
  return out;
}

char* writeText(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

}  // namespace

ProgressLine::ProgressLine(const std::vector<TEvent>& events, std::time_t start)
    : ProgressLine(events.size(), [&events](std::size_t i) { return events[i].time; }, start) {}

ProgressLine::ProgressLine(std::size_t eventCount, std::function<int64_t(std::size_t)> timeOf, std::time_t start)
    : eventCount_(eventCount), timeOf_(std::move(timeOf)), start_(start) {
  buffer_.reserve(kFlushSize + 256);
}

ProgressLine::~ProgressLine() { flush(); }

void ProgressLine::report(std::size_t first, std::size_t end) {
  // One thread reports root by root: the clocks are read every few calls
  // (a line at a minute's turn may show the minute before), not at each.
  const bool readClocks = callsSinceClock_++ % kCallsPerClockRead == 0;
  if (readClocks) {
    const auto minutes = static_cast<long long>(std::difftime(std::time(nullptr), start_) / 60);
    if (minutes != tailMinutes_) {
      tailMinutes_ = minutes;
      tail_ = "%  [" + std::to_string(minutes) + " min elapsed]";
      lastTenths_ = kNoTenths;  // the kept percentage text ends with the tail
    }
  }
  // "\revent # %5zu (timestamp # %3" PRId64 ") - %.1f%%  [%lld min elapsed]", written
  // without printf: millions of lines must cost little beside the count.
  // Neighbouring lines mostly share their time and their percentage: the
  // text of each is kept from the line before, as is the event number's.
  for (std::size_t i = first; i < end; ++i) {
    const int64_t time = timeOf_(i);
    if (time != lastTime_ || lastTimeText_.empty()) {
      char text[32];
      lastTimeText_.assign(text, writePadded(text, time, 3));
      lastTime_ = time;
    }
    const double percent = static_cast<double>(static_cast<float>(i)) * 100 / static_cast<double>(eventCount_);
    const int64_t tenths = roundedTenths(percent);
    if (tenths != lastTenths_ || tenths < 0) {
      char text[64];
      lastPercentText_.assign(text, writePercent(text, percent, tenths));
      lastPercentText_ += tail_;
      lastTenths_ = tenths;
    }
    // The event number counts up by one from line to line: its digits are
    // carried forward in place rather than written anew.
    if (i == lastNumber_ + 1 && !numberText_.empty()) {
      std::size_t digit = numberText_.size();
      while (digit > 0 && numberText_[digit - 1] == '9') numberText_[--digit] = '0';
      if (digit == 0) {
        numberText_.insert(numberText_.begin(), '1');
      } else {
        ++numberText_[digit - 1];
      }
    } else {
      char text[32];
      numberText_.assign(text, writePadded(text, static_cast<int64_t>(i), 0));
    }
    lastNumber_ = i;
    const std::size_t at = buffer_.size();
    buffer_.resize(at + 32 + numberText_.size() + lastTimeText_.size() + lastPercentText_.size() + 24);
    char* out = writeText(buffer_.data() + at, "\revent # ");
    for (std::size_t pad = numberText_.size(); pad < 5; ++pad) *out++ = ' ';
    out = writeText(out, numberText_);
    out = writeText(out, " (timestamp # ");
    out = writeText(out, lastTimeText_);
    out = writeText(out, ") - ");
    out = writeText(out, lastPercentText_);
    buffer_.resize(static_cast<std::size_t>(out - buffer_.data()));
  }
  if (buffer_.size() >= kFlushSize) {
    flush();
    lastFlush_ = std::chrono::steady_clock::now();
  } else if (readClocks) {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastFlush_ > kFlushInterval) {
      flush();
      lastFlush_ = now;
    }
  }
}

void ProgressLine::flush() {
  if (buffer_.empty()) return;
  std::fwrite(buffer_.data(), 1, buffer_.size(), stderr);
  std::fflush(stderr);
  buffer_.clear();
}
