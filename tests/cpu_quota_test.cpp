// The CPUs a count may use: the CPU quota of a control group, read from fake
// /proc texts and group directories in a scratch directory, and the affinity
// mask, set to known CPUs on a thread.

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/cpu_count.h"
#include "platform/cpu_quota.h"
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
// affinity mask, which sched_getaffinity reads for the calling thread. Each
// mask is set on a thread of its own, so that the test's thread keeps its CPUs.
// A control group's quota always leaves at least one thread, so a mask of one
// CPU gives one whatever the machine; a quota may only lower the count for a
// wider mask, and without one a mask of n CPUs gives n.
TEST(AvailableCpuCount, FollowsTheAffinityMask) {
  cpu_set_t original;
  CPU_ZERO(&original);
  ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
  std::vector<std::size_t> allowed;
  for (std::size_t cpu = 0; cpu < static_cast<std::size_t>(CPU_SETSIZE); ++cpu) {
    if (CPU_ISSET(cpu, &original)) allowed.push_back(cpu);
  }
  ASSERT_FALSE(allowed.empty());
  const bool quotaSet = cpu_quota::ofThisProcess().has_value();
  std::vector<std::size_t> sizes = {1, 2, 3, allowed.size()};
  sizes.erase(std::remove_if(sizes.begin(), sizes.end(), [&](std::size_t n) { return n > allowed.size(); }),
              sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  for (const std::size_t wanted : sizes) {
    SCOPED_TRACE(std::to_string(wanted) + " CPUs in the mask");
    cpu_set_t restricted;
    CPU_ZERO(&restricted);
    for (std::size_t i = 0; i < wanted; ++i) CPU_SET(allowed[i], &restricted);
    int setStatus = -1;
    unsigned counted = 0;
    std::thread([&] {
      setStatus = sched_setaffinity(0, sizeof restricted, &restricted);
      counted = evtmotif::availableCpuCount();
    }).join();
    ASSERT_EQ(setStatus, 0);
    if (wanted == 1 || !quotaSet) {
      EXPECT_EQ(counted, wanted);
    } else {
      EXPECT_GE(counted, 1u);
      EXPECT_LE(counted, wanted);
    }
  }
  // The test's own thread kept its mask.
  cpu_set_t after;
  CPU_ZERO(&after);
  ASSERT_EQ(sched_getaffinity(0, sizeof after, &after), 0);
  EXPECT_TRUE(CPU_EQUAL(&after, &original));
}

}  // namespace
