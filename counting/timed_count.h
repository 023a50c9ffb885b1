#pragma once

#include <chrono>
#include <ctime>

#include "counting/count_types.h"
#include "platform/cpu_count.h"

// Runs `countWith(resolved)` on `options` with the thread count resolved (0:
// every CPU this process may use) and sets the result's processor and wall
// times of the count (a CountResult, or any result with the same figures).
template <typename Counter>
auto timedCount(const evtmotif::CountOptions& options, const Counter& countWith) {
  evtmotif::CountOptions resolved = options;
  if (resolved.threads == 0) resolved.threads = evtmotif::availableCpuCount();
  const auto wallStart = std::chrono::steady_clock::now();
  const std::clock_t cpuStart = std::clock();
  auto result = countWith(resolved);
  result.figures.cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  result.figures.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  return result;
}
