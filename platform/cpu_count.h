#pragma once

namespace evtmotif {

// CPUs this process may run on: those in its affinity mask, and no more than
// its control group's CPU quota (cgroup v2 cpu.max, v1 cpu.cfs_quota_us over
// cpu.cfs_period_us) rounded up, where one is set. At least 1.
unsigned availableCpuCount();

}  // namespace evtmotif
