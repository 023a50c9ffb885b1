#include "platform/cpu_count.h"

#include <sched.h>

#include <algorithm>
#include <optional>
#include <thread>

#include "platform/cpu_quota.h"

namespace evtmotif {

unsigned availableCpuCount() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  // A mask wider than cpu_set_t cannot be read; then every CPU counts.
  unsigned cpus = std::max(1u, std::thread::hardware_concurrency());
  if (sched_getaffinity(0, sizeof mask, &mask) == 0 && CPU_COUNT(&mask) > 0) {
    cpus = static_cast<unsigned>(CPU_COUNT(&mask));
  }
  // A control group's quota lets the process use no more CPU time than this
  // many CPUs would give; more threads would only wait their turn.
  if (const std::optional<double> quota = cpu_quota::ofThisProcess()) {
    cpus = std::min(cpus, cpu_quota::threadsFor(*quota));
  }
  return cpus;
}

}  // namespace evtmotif
