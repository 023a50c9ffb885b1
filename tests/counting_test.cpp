#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

#include "api/evtmotif.h"
#include "counting/engine/counter_merge.h"
#include "counting/engine/orbit_counter.h"
#include "platform/thread_group.h"
#include "counting/graphlet_count.h"
#include "counting/graphlet_count_from_prefix.h"
#include "tests/test_support.h"

namespace {

using testing_support::readFile;
using testing_support::ScratchDir;

// a-b at 1, b-c at 2, a-b at 3, c-d at 4; ids a=1, b=2, c=3, d=4. With delta_t 2:
//   root (1,a,b): 12; then a-b at 3 gives 1212; b-c at 2 gives 1223 (a=1 b=2 c=3), which takes
//   b-a at 3 (122312) but, at 3 nodes, not c-d at 4 (a fourth node);
//   root (2,b,c): 12; b-a at 3 brings a onto b, code 1, so b and c exchange: 1223 (c=1 b=2 a=3);
//   c-d at 4 brings d onto c, code 2: 1223 (b=1 c=2 d=3);
//   roots (3,a,b) and (4,c,d): 12 each.
const char* const kPath = "a\tb\t1\nb\tc\t2\na\tb\t3\nc\td\t4\n";

struct DriverRun {
  std::string console;
  std::string progress;
  std::string counts;
  std::string gdv;
};

// The two times of the finishing line vary from run to run.
std::string maskTimes(const std::string& console) {
  std::string masked;
  std::size_t from = 0;
  for (const std::string label : {"CPU time: ", "; wall time:"}) {
    const std::size_t at = console.find(label, from);
    if (at == std::string::npos) break;
    masked.append(console, from, at + label.size() - from);
    masked += 'T';
    from = console.find(' ', at + label.size());
  }
  masked.append(console, std::min(from, console.size()), std::string::npos);
  return masked;
}

DriverRun runDriver(const std::string& events, int32_t n_max, int32_t k_max, int64_t delta_t,
                    const std::string* orbitList) {
  const ScratchDir dir;
  testing::internal::CaptureStdout();
  TemporalNetwork network(false, dir.write("events.txt", events), "\t");
  testing::internal::GetCapturedStdout();
  const std::string orbitFile = orbitList != nullptr ? dir.write("orbits.txt", *orbitList) : dir.file("none");
  const std::string countsFile = dir.file("counts.txt");
  const std::string gdvFile = dir.file("gdv.txt");
  DriverRun run;
  {
    std::ofstream counts(countsFile);
    std::ofstream gdv(gdvFile);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    graphletCount(&network, n_max, k_max, delta_t, &counts, &gdv, orbitList != nullptr ? 1 : 0, orbitFile, 1);
    run.progress = testing::internal::GetCapturedStderr();
    run.console = maskTimes(testing::internal::GetCapturedStdout());
  }
  run.counts = readFile(countsFile);
  run.gdv = readFile(gdvFile);
  return run;
}

const std::string kConsole =
    "Counting graphlets with k=3 and n=3...\n\n"
    "Finished graphlet counting, CPU time: T seconds; wall time:T seconds\nGenerating output...\n";

TEST(CountingDriver, HandDerivedCountsAndProgress) {
  const DriverRun run = runDriver(kPath, 3, 3, 2, nullptr);
  EXPECT_EQ(run.console, kConsole);
  EXPECT_EQ(run.counts, "12\t4\n1212\t1\n1223\t3\n122312\t1\n");
  EXPECT_EQ(run.progress,
            "\revent #     0 (timestamp #   1) - 0.0%  [0 min elapsed]"
            "\revent #     1 (timestamp #   2) - 25.0%  [0 min elapsed]"
            "\revent #     2 (timestamp #   3) - 50.0%  [0 min elapsed]"
            "\revent #     3 (timestamp #   4) - 75.0%  [0 min elapsed]");
  EXPECT_EQ(run.gdv, "");
}

TEST(CountingDriver, OneMoreNodeAdmitsTheFourthNode) {
  EXPECT_EQ(runDriver(kPath, 4, 3, 2, nullptr).counts, "12\t4\n1212\t1\n1223\t3\n122312\t1\n122334\t1\n");
}

TEST(CountingDriver, SingleEventsShareOneCode) {
  EXPECT_EQ(runDriver(kPath, 3, 1, 2, nullptr).counts, "12\t4\n");
}

TEST(CountingDriver, EmptyNetworkStillReports) {
  const std::string orbits = "12_1\n";
  const DriverRun run = runDriver("", 3, 3, 2, &orbits);
  EXPECT_EQ(run.console, kConsole);
  EXPECT_EQ(run.progress, "");
  EXPECT_EQ(run.counts, "");
  EXPECT_EQ(run.gdv, "");
}

TEST(CountingDriver, CausalWording) {
  ONLY_CAUSAL_EVENTS = true;
  const DriverRun run = runDriver(kPath, 3, 3, 2, nullptr);
  ONLY_CAUSAL_EVENTS = false;
  EXPECT_EQ(run.console.substr(0, run.console.find('\n')),
            "Counting graphlets with k=3 and n=3 (counting only 'causal' graphlets)...");
}

const std::string kMismatch = "the input k_max and n_max do not match the orbit file\n";

std::string repeat(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

TEST(GdvFile, ColumnsFollowTheOrbitListAndUnlistedKeysAreReported) {
  // Counted keys per node (see kPath), 17 in all: a 12_1:2 1212_1 1223_1 1223_3 122312_1;
  // b 12_1:3 1212_1 1223_1 1223_2:2 122312_2; c 12_1:2 1223_1 1223_2 1223_3 122312_3; d 12_1 1223_3.
  // Each counted key the list does not name is reported once.
  const std::string orbits = "12_1\n1223_2\n1212_1\textra\tcolumns\n9999_1\n";
  const DriverRun run = runDriver(kPath, 3, 3, 2, &orbits);
  EXPECT_EQ(run.gdv, "a 2 0 1 0\nb 3 2 1 0\nc 2 1 0 0\nd 1 0 0 0\n");
  EXPECT_EQ(run.console, kConsole + repeat(kMismatch, 9));
}

TEST(GdvFile, OrbitListCases) {
  struct Case {
    const char* name;
    std::string orbits;
    std::string gdv;
    int mismatches;
  };
  const std::vector<Case> cases = {
      {"ExtraColumnsAreIgnored", "12_1\tx\n1212_1\t1\t2\n", "a 2 1\nb 3 1\nc 2 0\nd 1 0\n", 11},
      {"EmptyLinesTakeNoColumn", "\n12_1\n\n", "a 2\nb 3\nc 2\nd 1\n", 13},
      // CR LF line ends, blanks after a key and a byte order mark do not change the keys.
      {"CarriageReturnsAreDropped", "12_1\r\n\r\n1212_1\t\r\n", "a 2 1\nb 3 1\nc 2 0\nd 1 0\n", 11},
      {"TrailingBlanksAreDropped", "12_1 \t \n1212_1  \tx\n", "a 2 1\nb 3 1\nc 2 0\nd 1 0\n", 11},
      {"ByteOrderMarkIsSkipped", "\xEF\xBB\xBF" "12_1\n1212_1\n", "a 2 1\nb 3 1\nc 2 0\nd 1 0\n", 11},
      {"LeadingBlankStays", " 12_1\n1212_1\n", "a 0 1\nb 0 1\nc 0 0\nd 0 0\n", 15},
      {"RepeatedKeyFillsEachColumn", "12_1\n1212_1\n12_1\n", "a 2 1 2\nb 3 1 3\nc 2 0 2\nd 1 0 1\n", 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DriverRun run = runDriver(kPath, 3, 3, 2, &c.orbits);
    EXPECT_EQ(run.gdv, c.gdv);
    EXPECT_EQ(run.console, kConsole + repeat(kMismatch, c.mismatches));
  }
}

TEST(GdvFile, UnreadableOrbitListGivesEmptyVectors) {
  const ScratchDir dir;
  testing::internal::CaptureStdout();
  TemporalNetwork network(false, dir.write("events.txt", kPath), "\t");
  testing::internal::GetCapturedStdout();
  std::ofstream counts(dir.file("counts.txt"));
  std::ofstream gdv(dir.file("gdv.txt"));
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  graphletCount(&network, 3, 3, 2, &counts, &gdv, 1, dir.file("missing.txt"));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(maskTimes(testing::internal::GetCapturedStdout()), kConsole + repeat(kMismatch, 17));
  EXPECT_EQ(readFile(dir.file("gdv.txt")), "a \nb \nc \nd \n");
}

TEST(ReadableRecursion, TwoNodeGraphletsShareTheFirstOrbit) {
  const ScratchDir dir;
  testing::internal::CaptureStdout();
  TemporalNetwork network(false, dir.write("events.txt", "x\ty\t1\ny\tx\t2\nx\ty\t3\n"), "\t");
  testing::internal::GetCapturedStdout();
  GraphletCountTable counts;
  OrbitCountTable orbits;
  graphletCountFromPrefix(&network, network.getEvents()[0], {}, &counts, &orbits, 2, 3, 5);
  EXPECT_EQ(counts, (GraphletCountTable{{"12", 1}, {"1212", 2}, {"121212", 1}}));
  EXPECT_EQ(orbits, (OrbitCountTable{{{1, "12_1"}, 1}, {{1, "1212_1"}, 2}, {{1, "121212_1"}, 1},
                                     {{2, "12_1"}, 1}, {{2, "1212_1"}, 2}, {{2, "121212_1"}, 1}}));
  // Counting again from the same root doubles every entry.
  graphletCountFromPrefix(&network, network.getEvents()[0], {}, &counts, &orbits, 2, 3, 5);
  EXPECT_EQ(counts.at("1212"), 4);
}

TEST(Engine, MergesEqualStatesAndCountsExactly) {
  // A burst of identical contacts: every sequence of 3 of them is one graphlet,
  // but all partial graphlets ending at the same event merge into one state.
  const ScratchDir dir;
  std::string burst;
  for (int t = 1; t <= 30; ++t) burst += "p\tq\t" + std::to_string(t) + "\n";
  testing::internal::CaptureStdout();
  TemporalNetwork network(false, dir.write("events.txt", burst), "\t");
  testing::internal::GetCapturedStdout();
  const evtmotif::CountResult tables = evtmotif::count(network, {.k_max = 5, .n_max = 2, .delta_t = 30, .threads = 1});
  // Chains of j events among 30 time-ordered events: C(30, j).
  EXPECT_EQ(tables.graphletCounts,
            (std::vector<evtmotif::GraphletCount>{
                {"12", 30}, {"1212", 435}, {"121212", 4060}, {"12121212", 27405}, {"1212121212", 142506}}));
  EXPECT_LT(tables.figures.statesVisited, 200u);
}

// Times at both ends of the 64-bit range, whose gaps pass INT64_MAX: how
// threads share the count looks at those gaps, and the counts are as on one thread.
TEST(Engine, TimesAtBothEndsOfTheRangeCountAsOnOneThread) {
  const int64_t big = int64_t{1} << 62;
  std::vector<evtmotif::LabelledEvent> events;
  for (int64_t i = 0; i < 40; ++i) {
    events.push_back({"c", "d", -big - i / 2});
    events.push_back({"a", std::to_string(i % 5), big + i / 3});
  }
  const auto network = evtmotif::fromEvents(events, false, [](std::string_view) {});
  for (const int32_t k_max : {2, 3}) {
    const evtmotif::CountOptions one{.k_max = k_max, .n_max = 3, .delta_t = 1, .threads = 1};
    evtmotif::CountOptions many = one;
    many.threads = 2;
    EXPECT_EQ(evtmotif::count(*network, many).graphletCounts, evtmotif::count(*network, one).graphletCounts) << k_max;
  }
}

}  // namespace

namespace {

TEST(CountingLimits, CountPastSixtyFourBitsIsReportedNotWrapped) {
  // 3000 contacts of one pair: C(3000, 8) chains of 8 events, about 1.6e22 > 2^64.
  std::string burst;
  for (int t = 1; t <= 3000; ++t) burst += "p\tq\t" + std::to_string(t) + "\n";
  const DriverRun run = runDriver(burst, 2, 8, 3000, nullptr);
  EXPECT_NE(run.console.find("ERROR: a graphlet count passed 18446744073709551615"), std::string::npos);
  EXPECT_EQ(run.console.find("Generating output..."), std::string::npos);
  EXPECT_EQ(run.counts, "");
}

TEST(CountingLimits, HugeLimitsAreBoundedByTheNetwork) {
  // Limits far beyond what the network allows must not size tables by the limits.
  EXPECT_EQ(runDriver(kPath, 2147483647, 2147483647, 2, nullptr).counts,
            "12\t4\n1212\t1\n1223\t3\n122312\t1\n122334\t1\n");
}

}  // namespace

namespace {

TEST(CountingLimits, GraphletsTooLargeToEncodeAreRefused) {
  // A path of 70000 events, each one step after the last: a chain longer than any code can hold.
  std::ostringstream lines;
  for (int i = 1; i <= 70000; ++i) lines << 'v' << i << "\tv" << i + 1 << '\t' << i << '\n';
  const std::string path = lines.str();
  const DriverRun refused = runDriver(path, 100000, 100000, 1, nullptr);
  EXPECT_NE(refused.console.find("ERROR: with these limits graphlets could have more than 65535 nodes"),
            std::string::npos);
  EXPECT_EQ(refused.counts, "");
  // The same path with a small node limit counts: 70000 roots, and every longer
  // chain of j events (j = 2, 3) has exactly one start fewer than the one before.
  EXPECT_EQ(runDriver(path, 4, 3, 1, nullptr).counts, "12\t70000\n1223\t69999\n122334\t69998\n");
}

}  // namespace

namespace {

TEST(OrbitCounter, DenseRowsAndHashMapGiveTheSameCounts) {
  // A budget of 40 entries makes the second counter move to its hash map part way.
  OrbitCounter dense;
  OrbitCounter switching(40);
  std::mt19937_64 random(3);
  std::map<std::pair<uint32_t, uint32_t>, uint64_t> expected;
  bool overflow = false;
  for (int i = 0; i < 5000; ++i) {
    const auto node = static_cast<uint32_t>(random() % 30);
    const auto orbit = static_cast<uint32_t>(random() % 25);
    const uint64_t count = random() % 1000 + 1;
    dense.add(node, orbit, count, overflow);
    switching.add(node, orbit, count, overflow);
    expected[{node, orbit}] += count;
  }
  for (const OrbitCounter* counter : {&dense, &switching}) {
    std::map<std::pair<uint32_t, uint32_t>, uint64_t> seen;
    counter->forEach([&](uint32_t node, uint32_t orbit, uint64_t count) { seen[{node, orbit}] += count; });
    EXPECT_EQ(seen, expected);
  }
  EXPECT_FALSE(overflow);
  switching.add(1, 1, UINT64_MAX, overflow);
  EXPECT_TRUE(overflow);
}

// The threads' tables merge to what one table holding all their counts gives,
// whatever each thread's code and orbit ids, and whether a thread's orbit
// counts moved to its hash map or stayed in dense rows.
TEST(CounterMerge, ThreadsTablesMergeToOneTableOfAllTheirCounts) {
  // The (low, high) steps of three codes, 12, 1223 and 122313, and their node counts.
  const std::vector<std::vector<std::pair<uint32_t, uint32_t>>> codePaths = {{{1, 2}}, {{1, 2}, {2, 3}},
                                                                             {{1, 2}, {2, 3}, {1, 3}}};
  const std::vector<uint32_t> codeNodes = {2, 3, 3};
  auto addCode = [&](merged_state::CounterTables& tables, std::size_t path) {
    uint32_t id = CodeTrie::kEmptyCode;
    for (const auto& [low, high] : codePaths[path]) id = tables.trie.child(id, low, high);
    return id;
  };
  for (const std::size_t sparseBudget : {std::size_t{0}, std::size_t{30}}) {
    SCOPED_TRACE(sparseBudget);
    std::vector<std::unique_ptr<merged_state::CounterTables>> threads;
    for (int t = 0; t < 3; ++t) {
      threads.push_back(std::make_unique<merged_state::CounterTables>());
      // The last thread moves to its hash map part way when given a small budget.
      if (t == 2 && sparseBudget > 0) threads.back()->orbitCounts = OrbitCounter(sparseBudget);
    }
    // One table of all the counts, read through its hash map.
    merged_state::CounterTables all;
    all.orbitCounts = OrbitCounter(1);
    std::mt19937_64 random(11);
    bool overflow = false;
    for (int i = 0; i < 3000; ++i) {
      merged_state::CounterTables& thread = *threads[random() % threads.size()];
      const std::size_t path = random() % codePaths.size();
      const auto node = static_cast<uint32_t>(random() % 40 + 1);
      const auto nodeCode = static_cast<uint32_t>(random() % codeNodes[path] + 1);
      const uint64_t count = random() % 100 + 1;
      for (merged_state::CounterTables* tables : {&thread, &all}) {
        const uint32_t code = addCode(*tables, path);
        if (tables->codeCounts.size() <= code) tables->codeCounts.resize(code + 1, 0);
        tables->codeCounts[code] += count;
        tables->orbitCounts.add(node, tables->trie.orbitId(code, nodeCode), count, overflow);
      }
    }
    std::vector<const merged_state::CounterTables*> parts;
    for (const auto& thread : threads) parts.push_back(thread.get());
    const evtmotif::CountResult merged = merged_state::mergeCounters(parts, 40);
    const evtmotif::CountResult expected = merged_state::mergeCounters({&all}, 40);
    EXPECT_EQ(threads[2]->orbitCounts.dense(), sparseBudget == 0);
    EXPECT_FALSE(all.orbitCounts.dense());
    EXPECT_EQ(merged.graphletCounts, expected.graphletCounts);
    EXPECT_EQ(merged.orbitKeys, expected.orbitKeys);
    EXPECT_EQ(merged.nodeOrbitCounts, expected.nodeOrbitCounts);
    EXPECT_FALSE(overflow);
  }
}

// Tries of many codes are merged in pieces by their first events, side by
// side: the pieces give what one table of all the counts gives, in byte
// order, with single-digit node codes (cut into pieces) and with two-digit
// ones (kept in one piece, sorted by text), undirected and directed.
TEST(CounterMerge, LargeTriesMergeInPiecesToOneTableOfAllTheirCounts) {
  struct Case {
    uint32_t maxEvents;
    uint32_t maxNodes;
    bool directed;
  };
  for (const Case& c : {Case{7, 6, false}, Case{7, 6, true}, Case{11, 12, false}}) {
    SCOPED_TRACE(testing::Message() << c.maxEvents << " events, " << c.maxNodes << " nodes, directed " << c.directed);
    std::vector<std::unique_ptr<merged_state::CounterTables>> threads;
    for (int t = 0; t < 4; ++t) {
      threads.push_back(std::make_unique<merged_state::CounterTables>());
      threads.back()->trie.setDirected(c.directed);
    }
    merged_state::CounterTables all;
    all.trie.setDirected(c.directed);
    std::mt19937_64 random(5);
    bool overflow = false;
    for (int i = 0; i < 60000; ++i) {
      // A code grown event by event, each event at a node of the code so far.
      std::vector<std::pair<uint32_t, uint32_t>> path{{1, 2}};
      uint32_t nodes = 2;
      // Mostly long codes, so that each thread's trie holds thousands.
      const auto events = static_cast<uint32_t>(random() % 4 == 0 ? random() % c.maxEvents + 1 : c.maxEvents);
      while (path.size() < events) {
        const auto at = static_cast<uint32_t>(random() % nodes + 1);
        auto other = static_cast<uint32_t>(random() % std::min(nodes + 1, c.maxNodes) + 1);
        if (other == at) other = at % nodes + 1;
        nodes = std::max(nodes, other);
        path.emplace_back(c.directed ? at : std::min(at, other), c.directed ? other : std::max(at, other));
      }
      merged_state::CounterTables& thread = *threads[random() % threads.size()];
      const auto node = static_cast<uint32_t>(random() % 30 + 1);
      const auto nodeCode = static_cast<uint32_t>(random() % nodes + 1);
      const uint64_t count = random() % 100 + 1;
      for (merged_state::CounterTables* tables : {&thread, &all}) {
        uint32_t code = CodeTrie::kEmptyCode;
        for (const auto& [low, high] : path) code = tables->trie.child(code, low, high);
        if (tables->codeCounts.size() <= code) tables->codeCounts.resize(code + 1, 0);
        tables->codeCounts[code] += count;
        tables->orbitCounts.add(node, tables->trie.orbitId(code, nodeCode), count, overflow);
      }
    }
    ASSERT_GT(threads[0]->trie.size(), 4096u);
    std::vector<const merged_state::CounterTables*> parts;
    for (const auto& thread : threads) parts.push_back(thread.get());
    const evtmotif::CountResult merged = merged_state::mergeCounters(parts, 30);
    const evtmotif::CountResult expected = merged_state::mergeCounters({&all}, 30);
    EXPECT_TRUE(std::is_sorted(merged.graphletCounts.begin(), merged.graphletCounts.end(),
                               [](const auto& a, const auto& b) { return a.code < b.code; }));
    EXPECT_EQ(merged.graphletCounts, expected.graphletCounts);
    EXPECT_EQ(merged.totalGraphlets, expected.totalGraphlets);
    EXPECT_EQ(merged.orbitKeys, expected.orbitKeys);
    EXPECT_EQ(merged.nodeOrbitCounts, expected.nodeOrbitCounts);
    EXPECT_FALSE(overflow);
  }
}

}  // namespace

namespace {

// The engine's threads: a failure in one of them reaches the caller after all
// have ended, instead of ending the process.
TEST(ThreadGroup, JoinWaitsForAllAndRethrowsTheFirstFailure) {
  std::atomic<int> finished{0};
  ThreadGroup group;
  for (int i = 0; i < 4; ++i) {
    group.start([&finished](int index) {
      ++finished;
      if (index == 2) throw std::bad_alloc();
    }, i);
  }
  EXPECT_THROW(group.join(), std::bad_alloc);
  EXPECT_EQ(finished.load(), 4);
  EXPECT_NO_THROW(group.join());  // reported once
}

// Fresh memory touched on several threads before a vector grows into it:
// what the vector held stays, the new elements are value-initialised.
TEST(ThreadGroup, ResizeTouchingPagesKeepsTheOldElementsAndZeroesTheNew) {
  std::vector<uint64_t> values(1000);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = i * 7 + 1;
  for (const std::size_t size : {std::size_t{3} << 20, (std::size_t{3} << 20) + 5, std::size_t{1} << 22}) {
    const std::size_t before = values.size();
    parallel::resizeTouchingPages(values, size, 4);
    ASSERT_EQ(values.size(), size);
    for (std::size_t i = 0; i < 1000; ++i) ASSERT_EQ(values[i], i * 7 + 1) << i;
    for (std::size_t i = before; i < size; ++i) ASSERT_EQ(values[i], 0u) << i;
    std::fill(values.begin() + 1000, values.end(), 5);
  }
  parallel::resizeTouchingPages(values, 10, 4);
  EXPECT_EQ(values, (std::vector<uint64_t>{1, 8, 15, 22, 29, 36, 43, 50, 57, 64}));
}

TEST(ThreadGroup, UnwindingWaitsForTheStartedThreads) {
  std::atomic<bool> released{false};
  std::atomic<int> finished{0};
  try {
    ThreadGroup group;
    group.start([&] {
      while (!released) std::this_thread::yield();
      ++finished;
    });
    released = true;
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  } catch (const std::system_error&) {
    EXPECT_EQ(finished.load(), 1);  // the group had joined before the handler ran
  }
}

// A group's threads stay for the next group, and take no signals: a signal
// for the process reaches the threads that may hold it back.
TEST(ThreadGroup, ThreadsAreKeptForTheNextGroupAndTakeNoSignals) {
  auto runOne = [] {
    std::thread::id ranOn;
    bool interruptBlocked = false;
    ThreadGroup group;
    group.start([&] {
      ranOn = std::this_thread::get_id();
      sigset_t mask;
      pthread_sigmask(SIG_BLOCK, nullptr, &mask);
      interruptBlocked = sigismember(&mask, SIGINT) == 1;
    });
    group.join();
    EXPECT_TRUE(interruptBlocked);
    EXPECT_NE(ranOn, std::this_thread::get_id());
    return ranOn;
  };
  const std::thread::id first = runOne();
  EXPECT_EQ(runOne(), first);
}

// A child forked after threads ran has none of them: it starts its own.
TEST(ThreadGroup, AForkedChildStartsThreadsOfItsOwn) {
  parallel::forEachTask(8, 4, [](std::size_t) {});
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(20);  // a child waiting for its parent's threads would wait for ever
    std::atomic<int> ran{0};
    parallel::forEachTask(8, 4, [&](std::size_t) {
      ++ran;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    _exit(ran == 8 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
