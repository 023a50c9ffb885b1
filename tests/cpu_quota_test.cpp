// The CPU quota of a control group, read from fake /proc texts and group
// directories in a scratch directory.

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/cpu_quota.h"
#include "api/evtmotif.h"
#include "tests/test_support.h"

namespace {

using testing_support::ScratchDir;
namespace cpu_quota = evtmotif::cpu_quota;

TEST(CpuQuota, FileTexts) {
  struct Case {
    const char* name;
    std::optional<double> cpus;
    std::optional<double> expected;
  };
  const std::vector<Case> cases = {
      {"V2Unlimited", cpu_quota::fromCpuMax("max 100000\n"), std::nullopt},
      {"V2TwoAndAHalf", cpu_quota::fromCpuMax("250000 100000\n"), 2.5},
      {"V2Garbage", cpu_quota::fromCpuMax("250000\n"), std::nullopt},
      {"V2ZeroPeriod", cpu_quota::fromCpuMax("250000 0\n"), std::nullopt},
      {"V1Unlimited", cpu_quota::fromCfs("-1\n", "100000\n"), std::nullopt},
      {"V1Four", cpu_quota::fromCfs("400000\n", "100000\n"), 4.0},
      {"V1Half", cpu_quota::fromCfs("50000", "100000"), 0.5},
      {"V1NotANumber", cpu_quota::fromCfs("x\n", "100000\n"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.cpus, c.expected);
  }
}

TEST(CpuQuota, ThreadsRoundUpAndAreAtLeastOne) {
  EXPECT_EQ(cpu_quota::threadsFor(0.5), 1u);
  EXPECT_EQ(cpu_quota::threadsFor(1.0), 1u);
  EXPECT_EQ(cpu_quota::threadsFor(2.5), 3u);
  EXPECT_EQ(cpu_quota::threadsFor(8.0), 8u);
}

// One fake machine: a cgroup2 mount and a v1 cpu mount under the scratch
// directory, with group directories holding quota files.
class FakeCgroups : public testing::Test {
 protected:
  void writeFile(const std::string& relative, const std::string& content) {
    const std::filesystem::path path = dir_.path() / relative;
    std::filesystem::create_directories(path.parent_path());
    dir_.write(std::filesystem::relative(path, dir_.path()).string(), content);
  }
  std::string root() const { return dir_.path().string(); }
  std::string mountinfo(const std::string& v2Root = "/", const std::string& v1Root = "/") const {
    return "30 1 0:26 / / rw - ext4 /dev/sda1 rw\n"
           "31 30 0:27 " + v2Root + " " + root() + "/unified rw,nosuid - cgroup2 cgroup2 rw\n"
           "32 30 0:28 " + v1Root + " " + root() + "/cpu,cpuacct rw,nosuid shared:9 - cgroup cgroup rw,cpu,cpuacct\n"
           "33 30 0:29 / " + root() + "/memory rw - cgroup cgroup rw,memory\n";
  }

  ScratchDir dir_;
};

TEST_F(FakeCgroups, V2QuotaOfTheGroup) {
  writeFile("unified/app/job/cpu.max", "300000 100000\n");
  EXPECT_EQ(cpu_quota::ofProcess("0::/app/job\n", mountinfo()), 3.0);
}

TEST_F(FakeCgroups, V2SmallestQuotaOnTheWayUp) {
  writeFile("unified/cpu.max", "max 100000\n");
  writeFile("unified/app/cpu.max", "150000 100000\n");
  writeFile("unified/app/job/cpu.max", "max 100000\n");
  EXPECT_EQ(cpu_quota::ofProcess("0::/app/job\n", mountinfo()), 1.5);
}

TEST_F(FakeCgroups, V2NoQuotaAnywhere) {
  writeFile("unified/app/job/cpu.max", "max 100000\n");
  EXPECT_EQ(cpu_quota::ofProcess("0::/app/job\n", mountinfo()), std::nullopt);
  EXPECT_EQ(cpu_quota::ofProcess("0::/\n", mountinfo()), std::nullopt);
}

TEST_F(FakeCgroups, V2MountOfASubtree) {
  // Inside a container the mount shows the container's own group.
  writeFile("unified/cpu.max", "200000 100000\n");
  EXPECT_EQ(cpu_quota::ofProcess("0::/box\n", mountinfo("/box")), 2.0);
  EXPECT_EQ(cpu_quota::ofProcess("0::/elsewhere\n", mountinfo("/box")), std::nullopt);
}

TEST_F(FakeCgroups, V1CpuHierarchyOnly) {
  writeFile("cpu,cpuacct/job/cpu.cfs_quota_us", "250000\n");
  writeFile("cpu,cpuacct/job/cpu.cfs_period_us", "100000\n");
  writeFile("memory/job/cpu.cfs_quota_us", "100000\n");  // not the cpu hierarchy
  writeFile("memory/job/cpu.cfs_period_us", "100000\n");
  const std::string cgroup = "5:memory:/job\n4:cpu,cpuacct:/job\n0::/\n";
  EXPECT_EQ(cpu_quota::ofProcess(cgroup, mountinfo()), 2.5);
}

TEST_F(FakeCgroups, V1UnlimitedQuota) {
  writeFile("cpu,cpuacct/cpu.cfs_quota_us", "-1\n");
  writeFile("cpu,cpuacct/cpu.cfs_period_us", "100000\n");
  EXPECT_EQ(cpu_quota::ofProcess("4:cpu,cpuacct:/\n", mountinfo()), std::nullopt);
}

TEST_F(FakeCgroups, BothVersionsGiveTheSmaller) {
  writeFile("unified/job/cpu.max", "600000 100000\n");
  writeFile("cpu,cpuacct/job/cpu.cfs_quota_us", "200000\n");
  writeFile("cpu,cpuacct/job/cpu.cfs_period_us", "100000\n");
  EXPECT_EQ(cpu_quota::ofProcess("4:cpu,cpuacct:/job\n0::/job\n", mountinfo()), 2.0);
}

// `taskset -c 0-1 evtmotif ...` counts on two threads: the default follows the
// affinity mask of the process (here of the calling thread, which is what
// sched_getaffinity reads).
TEST(AvailableCpuCount, FollowsARestrictedAffinityMask) {
  cpu_set_t original;
  CPU_ZERO(&original);
  ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
  std::vector<std::size_t> allowed;
  for (std::size_t cpu = 0; cpu < static_cast<std::size_t>(CPU_SETSIZE); ++cpu) {
    if (CPU_ISSET(cpu, &original)) allowed.push_back(cpu);
  }
  for (const std::size_t wanted : {std::size_t{1}, std::size_t{2}}) {
    if (allowed.size() < wanted) continue;
    cpu_set_t restricted;
    CPU_ZERO(&restricted);
    for (std::size_t i = 0; i < wanted; ++i) CPU_SET(allowed[i], &restricted);
    ASSERT_EQ(sched_setaffinity(0, sizeof restricted, &restricted), 0);
    unsigned expected = static_cast<unsigned>(wanted);
    if (const std::optional<double> quota = cpu_quota::ofThisProcess()) {
      expected = std::min(expected, cpu_quota::threadsFor(*quota));
    }
    EXPECT_EQ(evtmotif::availableCpuCount(), expected) << wanted << " CPUs in the mask";
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof original, &original), 0);
}

}  // namespace
