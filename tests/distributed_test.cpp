// The message passing of evtmotif_mpi, run under mpirun with several ranks:
// the merge of the ranks' tables by code and by (node, orbit key), the agreed
// status, and the hand-out of root blocks. Rank 0 reports the results.

#include <mpi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "distributed/root_hand_out.h"
#include "distributed/table_merge.h"

namespace {

using evtmotif::CountResult;
using evtmotif::CountStatus;

int rank() {
  int r = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &r);
  return r;
}

int ranks() {
  int p = 1;
  MPI_Comm_size(MPI_COMM_WORLD, &p);
  return p;
}

TEST(TableMerge, AddsGraphletCountsByCodeOverTheUnionOfCodes) {
  const auto r = static_cast<uint64_t>(rank());
  CountResult local;
  local.graphletCounts.push_back({"12", r + 1});
  if (r == 1) local.graphletCounts.push_back({"1212", 5});
  if (r + 1 == static_cast<uint64_t>(ranks())) local.graphletCounts.push_back({"1223", 7});
  local.totalGraphlets = 0;
  const CountResult merged = mergeAcrossRanks(local, MPI_COMM_WORLD);
  ASSERT_EQ(merged.status, CountStatus::kComplete);
  if (rank() != 0) return;
  const auto p = static_cast<uint64_t>(ranks());
  std::vector<evtmotif::GraphletCount> expected = {{"12", p * (p + 1) / 2}, {"1223", 7}};
  if (p > 1) expected.insert(expected.begin() + 1, {"1212", 5});
  EXPECT_EQ(merged.graphletCounts, expected);
  EXPECT_EQ(merged.totalGraphlets, p * (p + 1) / 2 + 7 + (p > 1 ? 5 : 0));
}

TEST(TableMerge, AddsNodeOrbitCountsByNodeAndKey) {
  // Every rank counts node r+1 and node 1, each under keys of its own and a shared one.
  const int r = rank();
  CountResult local;
  local.orbitKeys = {"12_1", "1223_" + std::to_string(1 + r % 3)};
  std::sort(local.orbitKeys.begin(), local.orbitKeys.end());
  const auto shared = static_cast<uint32_t>(std::find(local.orbitKeys.begin(), local.orbitKeys.end(), "12_1") -
                                            local.orbitKeys.begin());
  const uint32_t own = 1 - shared;
  local.nodeOrbitCounts = {{1, shared, 10}, {1, own, 1}};
  if (r > 0) local.nodeOrbitCounts.push_back({r + 1, own, static_cast<uint64_t>(r)});
  std::sort(local.nodeOrbitCounts.begin(), local.nodeOrbitCounts.end(), [](const auto& a, const auto& b) {
    return a.node != b.node ? a.node < b.node : a.orbit < b.orbit;
  });
  const CountResult merged = mergeAcrossRanks(local, MPI_COMM_WORLD);
  ASSERT_EQ(merged.status, CountStatus::kComplete);
  if (rank() != 0) return;

  std::vector<std::string> keys = {"12_1"};
  for (int s = 0; s < std::min(ranks(), 3); ++s) keys.push_back("1223_" + std::to_string(1 + s));
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(merged.orbitKeys, keys);
  auto keyIndex = [&](const std::string& key) {
    return static_cast<uint32_t>(std::find(keys.begin(), keys.end(), key) - keys.begin());
  };
  std::vector<evtmotif::NodeOrbitCount> expected;
  expected.push_back({1, keyIndex("12_1"), 10 * static_cast<uint64_t>(ranks())});
  for (int s = 0; s < std::min(ranks(), 3); ++s) {
    uint64_t count = 0;
    for (int t = s; t < ranks(); t += 3) ++count;
    expected.push_back({1, keyIndex("1223_" + std::to_string(1 + s)), count});
  }
  for (int s = 1; s < ranks(); ++s) {
    expected.push_back({s + 1, keyIndex("1223_" + std::to_string(1 + s % 3)), static_cast<uint64_t>(s)});
  }
  std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
    return a.node != b.node ? a.node < b.node : a.orbit < b.orbit;
  });
  EXPECT_EQ(merged.nodeOrbitCounts, expected);
}

TEST(TableMerge, ASumPastTheLargestCountIsAnOverflowNotACount) {
  CountResult local;
  local.graphletCounts.push_back({"12", UINT64_MAX / 2 + 1});
  const CountResult merged = mergeAcrossRanks(local, MPI_COMM_WORLD);
  EXPECT_EQ(merged.status, ranks() > 1 ? CountStatus::kCountOverflow : CountStatus::kComplete);

  CountResult orbits;
  orbits.orbitKeys = {"12_1"};
  orbits.nodeOrbitCounts = {{3, 0, UINT64_MAX / 2 + 1}};
  EXPECT_EQ(mergeAcrossRanks(orbits, MPI_COMM_WORLD).status,
            ranks() > 1 ? CountStatus::kCountOverflow : CountStatus::kComplete);
}

TEST(TableMerge, EveryRankGetsTheStatusOfAnyRankThatDidNotComplete) {
  for (const CountStatus failure : {CountStatus::kCountOverflow, CountStatus::kTooManyNodes, CountStatus::kCancelled}) {
    CountResult local;
    local.graphletCounts.push_back({"12", 1});
    if (rank() + 1 == ranks()) local.status = failure;
    EXPECT_EQ(mergeAcrossRanks(local, MPI_COMM_WORLD).status, failure);
  }
}

TEST(RootHandOut, EveryPositionGoesOutOnceAndProgressSeesThemInOrder) {
  for (const std::size_t events : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{100000}}) {
    SCOPED_TRACE(events);
    std::vector<std::pair<std::size_t, std::size_t>> reported;
    std::vector<uint64_t> mine;  // first, end pairs
    {
      const unsigned threads = 2;
      RootHandOut handOut(MPI_COMM_WORLD, events, threads, [&](std::size_t first, std::size_t end) {
        reported.emplace_back(first, end);
        return true;
      });
      const evtmotif::RootBlockSource source = handOut.source();
      std::mutex lock;  // the engine calls the source under a lock of its own
      auto take = [&] {
        for (;;) {
          std::size_t first = 0;
          std::size_t end = 0;
          const std::lock_guard<std::mutex> guard(lock);
          if (!source(first, end)) return;
          mine.push_back(first);
          mine.push_back(end);
        }
      };
      std::thread other(take);
      take();
      other.join();
      handOut.finish();
    }
    int size = static_cast<int>(mine.size());
    std::vector<int> sizes(static_cast<std::size_t>(ranks()));
    MPI_Gather(&size, 1, MPI_INT, sizes.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
    std::vector<int> offsets(sizes.size(), 0);
    std::partial_sum(sizes.begin(), sizes.end() - 1, offsets.begin() + 1);
    std::vector<uint64_t> all(rank() == 0 ? static_cast<std::size_t>(offsets.back() + sizes.back()) : 0);
    MPI_Gatherv(mine.data(), size, MPI_UINT64_T, all.data(), sizes.data(), offsets.data(), MPI_UINT64_T, 0,
                MPI_COMM_WORLD);
    if (rank() != 0) continue;
    std::vector<std::pair<std::size_t, std::size_t>> blocks;
    for (std::size_t i = 0; i < all.size(); i += 2) blocks.emplace_back(all[i], all[i + 1]);
    std::sort(blocks.begin(), blocks.end());
    std::size_t covered = 0;
    for (const auto& [first, end] : blocks) {
      EXPECT_EQ(first, covered);
      EXPECT_LT(first, end);
      covered = end;
    }
    EXPECT_EQ(covered, events);
    EXPECT_EQ(reported, blocks);  // handed out in list order
  }
}

// On the other ranks: only the failures, each named with its rank.
class RankFailurePrinter : public testing::EmptyTestEventListener {
 public:
  void OnTestPartResult(const testing::TestPartResult& result) override {
    if (!result.failed()) return;
    std::printf("rank %d: %s:%d: %s\n", rank(), result.file_name() ? result.file_name() : "?", result.line_number(),
                result.summary());
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  int provided = 0;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_SERIALIZED, &provided);
  testing::InitGoogleTest(&argc, argv);
  // One report, from rank 0; every rank's failures count.
  if (rank() != 0) {
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    delete listeners.Release(listeners.default_result_printer());
    listeners.Append(new RankFailurePrinter);
  }
  const int failed = RUN_ALL_TESTS();
  // Out before any rank returns: mpirun ends the others once one returns non-zero.
  std::fflush(stdout);
  int anyFailed = 0;
  MPI_Allreduce(&failed, &anyFailed, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  MPI_Finalize();
  return anyFailed;
}
