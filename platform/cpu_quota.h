#pragma once

// The CPU quota of a control group, read the way the kernel applies it: the
// smallest quota of the process's group and of every group above it, in the
// cgroup v2 file cpu.max ("max 100000" or "<quota> <period>") or the v1 files
// cpu.cfs_quota_us and cpu.cfs_period_us (a quota of -1 is no quota).

#include <optional>
#include <string>
#include <string_view>

namespace evtmotif::cpu_quota {

// The quota of one group as a number of CPUs (quota / period, may be
// fractional); nullopt for no quota or text that is not a quota.
std::optional<double> fromCpuMax(std::string_view cpuMaxText);
std::optional<double> fromCfs(std::string_view quotaText, std::string_view periodText);

// The quota in CPUs that applies to the process whose /proc/<pid>/cgroup and
// /proc/<pid>/mountinfo read as given; group files are read under the mount
// points that mountinfo names. nullopt when no group above the process has one.
std::optional<double> ofProcess(const std::string& cgroupText, const std::string& mountinfoText);

// The quota that applies to this process.
std::optional<double> ofThisProcess();

// Threads that use a quota of `cpus` fully: the quota rounded up, at least 1.
unsigned threadsFor(double cpus);

}  // namespace evtmotif::cpu_quota
