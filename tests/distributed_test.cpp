// The message passing of evtmotif_mpi, run under mpirun with several ranks:
// the merge of the ranks' tables by code and by (node, orbit key), the agreed
// status, and a count whose parts the ranks share. Rank 0 reports the results.

#include <mpi.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "distributed/distributed_count.h"
#include "distributed/table_merge.h"

namespace {

using evtmotif::CountResult;
using evtmotif::CountStatus;

int rank() {
  int r = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &r);
  return r;
}

// These helpers ask MPI afresh at each call, so they may be called only between MPI_Init_thread
// and MPI_Finalize, both of which main makes.
int ranks() {
  int p = 1;
  MPI_Comm_size(MPI_COMM_WORLD, &p);
  return p;
}

// Rank r holds the code 12 with the count r + 1, so p ranks add up to p(p+1)/2. With three ranks
// that is 1 + 2 + 3 = 6, and with 5 for 1212 and 7 for 1223 the total is 18. With one rank no rank
// 1 exists, and 1212 drops out of both tables.
TEST(TableMerge, AddsGraphletCountsByCodeOverTheUnionOfCodes) {
  const auto r = static_cast<uint64_t>(rank());
  CountResult local;
  local.graphletCounts.push_back({"12", r + 1});
  if (r == 1) local.graphletCounts.push_back({"1212", 5});
  if (r + 1 == static_cast<uint64_t>(ranks())) local.graphletCounts.push_back({"1223", 7});
  local.totalGraphlets = 0;
  // The merge needs every rank to take part, so the other ranks leave the test only after it.
  const CountResult merged = mergeAcrossRanks(local, MPI_COMM_WORLD);
  ASSERT_EQ(merged.status, CountStatus::kComplete);
  if (rank() != 0) return;
  const auto p = static_cast<uint64_t>(ranks());
  std::vector<evtmotif::GraphletCount> expected = {{"12", p * (p + 1) / 2}, {"1223", 7}};
  // Position 1 keeps the codes in the order 12, 1212, 1223; the comparison below is by position.
  if (p > 1) expected.insert(expected.begin() + 1, {"1212", 5});
  EXPECT_EQ(merged.graphletCounts, expected);
  EXPECT_EQ(merged.totalGraphlets, p * (p + 1) / 2 + 7 + (p > 1 ? 5 : 0));
}

// Ranks hold overlapping sets of codes of different sizes; the ranges in
// which they are merged are cut by rank 0's codes, which may be few or none.
TEST(TableMerge, AddsCountsOverTheUnionOfManyCodes) {
  const int r = rank();
  auto code = [](int i) {
    // The fixed width makes the order of the strings that of the numbers: 7 gives 100007 and 12
    // gives 100012. The tables built by rising i are therefore sorted by code.
    char text[16];
    std::snprintf(text, sizeof text, "1%05d", i);
    return std::string(text);
  };
  for (const int rankZeroCodes : {0, 1, 2000}) {
    SCOPED_TRACE(rankZeroCodes);
    CountResult local;
    for (int i = 0; i < 2000; ++i) {
      // Rank 0 holds the first codes; any other rank r holds the multiples of r + 1 and the nine
      // codes from 1991 on, which those ranks share.
      const bool held = r == 0 ? i < rankZeroCodes : i % (r + 1) == 0 || i > 1990;
      if (held) local.graphletCounts.push_back({code(i), static_cast<uint64_t>(r + 1)});
    }
    const CountResult merged = mergeAcrossRanks(local, MPI_COMM_WORLD);
    ASSERT_EQ(merged.status, CountStatus::kComplete);
    // The other ranks skip the checks but stay in the loop, since each of the three merges needs
    // them.
    if (r != 0) continue;
    std::vector<evtmotif::GraphletCount> expected;
    for (int i = 0; i < 2000; ++i) {
      uint64_t count = i < rankZeroCodes ? 1 : 0;
      // The condition ends at the question mark, so a rank adds s + 1 or nothing. With three ranks
      // and all 2000 codes on rank 0, i = 6 gives 1 + 2 + 3 = 6 and i = 5 gives 1.
      for (int s = 1; s < ranks(); ++s) count += i % (s + 1) == 0 || i > 1990 ? static_cast<uint64_t>(s + 1) : 0;
      if (count > 0) expected.push_back({code(i), count});
    }
    EXPECT_EQ(merged.graphletCounts, expected);
  }
}

TEST(TableMerge, AddsNodeOrbitCountsByNodeAndKey) {
  // Every rank counts node r+1 and node 1, each under keys of its own and a shared one.
  const int r = rank();
  CountResult local;
  local.orbitKeys = {"12_1", "1223_" + std::to_string(1 + r % 3)};
  std::sort(local.orbitKeys.begin(), local.orbitKeys.end());
  // The orbit field is a position in the rank's own sorted key list. As '2' sorts before '_', the
  // key 12_1 comes second here, and with two keys the other position is 1 - shared.
  const auto shared = static_cast<uint32_t>(std::find(local.orbitKeys.begin(), local.orbitKeys.end(), "12_1") -
                                            local.orbitKeys.begin());
  const uint32_t own = 1 - shared;
  local.nodeOrbitCounts = {{1, shared, 10}, {1, own, 1}};
  // Rank 0 is left out because its node r + 1 is node 1, whose entry under this key is already in
  // the table.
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
  // Ranks whose numbers differ by a multiple of three use the same key. With five ranks, ranks 0
  // and 3 share 1223_1, ranks 1 and 4 share 1223_2, and rank 2 alone has 1223_3, so node 1 gets 2,
  // 2 and 1.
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
  // This is 2 to the power 63: it fits on one rank, but two ranks reach 2 to the power 64, which
  // would wrap to 0 in 64 bits.
  local.graphletCounts.push_back({"12", UINT64_MAX / 2 + 1});
  const CountResult merged = mergeAcrossRanks(local, MPI_COMM_WORLD);
  EXPECT_EQ(merged.status, ranks() > 1 ? CountStatus::kCountOverflow : CountStatus::kComplete);

  // Here the graphlet table is empty, so the overflow can come only from the sum for node 3.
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

TEST(CountAcrossRanks, RankZeroGetsTheTablesOfTheWholeCount) {
  // A burst among a few nodes between sparse stretches: the ranks' parts of
  // it are grown from the same roots.
  std::ostringstream lines;
  for (int t = 0; t < 200; ++t) lines << 's' << t % 17 << "\ts" << (t * 7 + 3) % 19 << '\t' << 10 * t << '\n';
  for (int e = 0; e < 90; ++e) lines << 'b' << e % 5 << "\tb" << (e * 3 + 1) % 6 << '\t' << 2000 + e / 2 << '\n';
  for (int t = 0; t < 200; ++t) lines << 's' << t % 13 << "\ts" << (t * 5 + 2) % 23 << '\t' << 2100 + 10 * t << '\n';
  int writer = static_cast<int>(::getpid());  // rank 0's, in the name every rank reads
  // Process ids differ between ranks, so rank 0's is sent to all and every rank builds the same
  // path.
  MPI_Bcast(&writer, 1, MPI_INT, 0, MPI_COMM_WORLD);
  const std::string path = "/tmp/evtmotif_distributed_test_" + std::to_string(writer) + ".tsv";
  if (rank() == 0) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the barrier lets the other ranks load it.
    std::ofstream(path) << lines.str();
  }
  MPI_Barrier(MPI_COMM_WORLD);
  const auto network = evtmotif::load(path, {}, [](std::string_view) {});
  for (const int32_t k_max : {1, 2, 5}) {
    SCOPED_TRACE("k_max " + std::to_string(k_max));
    const evtmotif::CountOptions options{.k_max = k_max, .n_max = 4, .delta_t = 20, .orbits = true, .threads = 3};
    std::size_t reached = 0;
    const CountResult merged = countAcrossRanks(
        *network, options,
        [&](std::size_t first, std::size_t end) {
          // The reported ranges must join without gap or overlap from 0; on rank 0 the last must
          // end at the number of events.
          EXPECT_EQ(first, reached);
          reached = end;
          return true;
        },
        MPI_COMM_WORLD);
    if (rank() != 0) continue;
    const CountResult whole = evtmotif::count(*network, options);
    EXPECT_EQ(merged.status, CountStatus::kComplete);
    EXPECT_EQ(merged.graphletCounts, whole.graphletCounts);
    EXPECT_EQ(merged.orbitKeys, whole.orbitKeys);
    EXPECT_EQ(merged.nodeOrbitCounts, whole.nodeOrbitCounts);
    EXPECT_EQ(merged.totalGraphlets, whole.totalGraphlets);
    EXPECT_EQ(reached, network->events.size());
  }
  MPI_Barrier(MPI_COMM_WORLD);
  if (rank() == 0) std::remove(path.c_str());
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
    // Release hands the default printer to the caller, who must delete it; Append passes the new
    // one to the listener list.
    delete listeners.Release(listeners.default_result_printer());
    listeners.Append(new RankFailurePrinter);
  }
  const int failed = RUN_ALL_TESTS();
  // Out before any rank returns: mpirun ends the others once one returns non-zero.
  std::fflush(stdout);
  int anyFailed = 0;
  // RUN_ALL_TESTS gives 0 or 1, so the maximum is 1 on every rank as soon as one rank failed, and
  // all of them return the same value.
  MPI_Allreduce(&failed, &anyFailed, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
  MPI_Finalize();
  return anyFailed;
}
