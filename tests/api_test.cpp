// The library API as a front end uses it: counts equal to the program's files,
// quiet loading with the console texts handed over, networks built in memory,
// and a count that a progress callback can stop.

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/cpu_quota.h"
#include "api/evtmotif.h"
#include "counting/graphlet_count.h"
#include "tests/test_support.h"

namespace {

using testing_support::readFile;
using testing_support::ScratchDir;

// Seven events on five labelled nodes, with a burst, a repeated line and a
// causal block (p met q at 1, so q-p at 4 is no causal successor of q-m at 2).
const char* const kEvents = "p\tq\t1\nq\tm\t2\nq\tp\t4\nm\ta\t5\nm\ta\t5\na\tp\t6\nq\tm\t7\n";
const char* const kOrbitList = "1223_2\n12_1\n1212_1\n1223_1\n1223_3\nmissing_1\n";

struct Messages {
  std::string text;
  evtmotif::MessageSink sink() {
    return [this](std::string_view fragment) { text += fragment; };
  }
};

std::unique_ptr<TemporalNetwork> quietLoad(const std::string& input, const evtmotif::LoadOptions& options = {}) {
  Messages ignored;
  return evtmotif::load(input, options, ignored.sink());
}

std::string countsFileOf(const evtmotif::CountResult& result) {
  std::ostringstream out;
  evtmotif::writeCountsFile(result, out);
  return out.str();
}

struct ProgramCase {
  const char* name;
  evtmotif::CountOptions options;
};

class CountMatchesTheProgram : public testing::TestWithParam<ProgramCase> {
 protected:
  void TearDown() override { ONLY_CAUSAL_EVENTS = false; }
};

TEST_P(CountMatchesTheProgram, CountsAndGdvFiles) {
  const evtmotif::CountOptions& options = GetParam().options;
  const ScratchDir dir;
  const std::string input = dir.write("events.txt", kEvents);
  const std::string orbitList = dir.write("orbits.txt", kOrbitList);

  // The program's files, from the counting driver.
  auto programNetwork = quietLoad(input);
  ONLY_CAUSAL_EVENTS = options.causal;
  {
    std::ofstream counts(dir.file("counts.txt"));
    std::ofstream gdv(dir.file("gdv.txt"));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(graphletCount(programNetwork.get(), options.n_max, options.k_max, options.delta_t, &counts, &gdv,
                              1, orbitList, 2));
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
  }
  ONLY_CAUSAL_EVENTS = false;

  // The same through the API, on a network that was never counted before.
  const auto network = quietLoad(input);
  evtmotif::CountOptions withOrbits = options;
  withOrbits.orbits = true;
  const evtmotif::CountResult result = evtmotif::count(*network, withOrbits);
  ASSERT_EQ(result.status, evtmotif::CountStatus::kComplete);
  EXPECT_EQ(countsFileOf(result), readFile(dir.file("counts.txt")));
  std::ostringstream gdv;
  Messages mismatches;
  evtmotif::writeGdvFile(gdv, result, evtmotif::readOrbitList(orbitList), *network, mismatches.sink());
  EXPECT_EQ(gdv.str(), readFile(dir.file("gdv.txt")));
  EXPECT_EQ(mismatches.text.empty(), options.k_max <= 2 && options.n_max <= 3);

  uint64_t total = 0;
  for (const evtmotif::GraphletCount& entry : result.graphletCounts) total += entry.count;
  EXPECT_EQ(result.totalGraphlets, total);
  EXPECT_GE(result.figures.threads, 1u);
  EXPECT_GT(result.figures.statesVisited, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, CountMatchesTheProgram,
    testing::Values(ProgramCase{"K2N3", {.k_max = 2, .n_max = 3, .delta_t = 3}},
                    ProgramCase{"K3N3", {.k_max = 3, .n_max = 3, .delta_t = 5}},
                    ProgramCase{"K4N4Causal", {.k_max = 4, .n_max = 4, .delta_t = 5, .causal = true}},
                    ProgramCase{"K3N3OneThread", {.k_max = 3, .n_max = 3, .delta_t = 5, .threads = 1}}),
    [](const testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

TEST(Count, WithoutOrbitsGivesNoOrbitCountsAndIgnoresTheGlobalFlag) {
  const ScratchDir dir;
  const auto network = quietLoad(dir.write("events.txt", kEvents));
  const evtmotif::CountOptions options{.k_max = 3, .n_max = 3, .delta_t = 5};
  const evtmotif::CountResult plain = evtmotif::count(*network, options);
  EXPECT_TRUE(plain.orbitKeys.empty());
  EXPECT_TRUE(plain.nodeOrbitCounts.empty());
  ONLY_CAUSAL_EVENTS = true;
  const evtmotif::CountResult again = evtmotif::count(*network, options);
  ONLY_CAUSAL_EVENTS = false;
  EXPECT_EQ(again.graphletCounts, plain.graphletCounts);
  evtmotif::CountOptions causal = options;
  causal.causal = true;
  EXPECT_LT(evtmotif::count(*network, causal).totalGraphlets, plain.totalGraphlets);
}

// What the console constructors print must be exactly what the sink receives.
struct LoadCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // name, content ("" content: missing)
  std::string delimiter;
};

class QuietLoad : public testing::TestWithParam<LoadCase> {};

TEST_P(QuietLoad, SinkGetsTheConsoleTextAndStandardOutputNothing) {
  const LoadCase& c = GetParam();
  const ScratchDir dir;
  std::string input;
  for (const auto& [name, content] : c.files) {
    if (!input.empty()) input += ',';
    input += content.empty() ? dir.file(name) : dir.write(name, content);
  }

  testing::internal::CaptureStdout();
  Messages messages;
  const auto quiet = evtmotif::load(input, {.delimiter = c.delimiter}, messages.sink());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  testing::internal::CaptureStdout();
  const bool series = input.find(',') != std::string::npos;
  const auto printed = series ? std::make_unique<TemporalNetwork>(false, split(input, ','), c.delimiter)
                              : std::make_unique<TemporalNetwork>(false, input, c.delimiter);
  EXPECT_EQ(messages.text, testing::internal::GetCapturedStdout());

  EXPECT_EQ(quiet->loadReportedError(), printed->loadReportedError());
  EXPECT_EQ(quiet->nodeIds, printed->nodeIds);
  EXPECT_EQ(quiet->adjacency, printed->adjacency);
  // The event list is there at load end, also after a format error.
  EXPECT_EQ(quiet->events, printed->getEvents());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, QuietLoad,
    testing::Values(LoadCase{"Clean", {{"a.txt", "a\tb\t1\nb\tc\t2\n"}}, "\t"},
                    LoadCase{"SelfLoop", {{"a.txt", "a\ta\t1\na\tb\t2\n"}}, "\t"},
                    LoadCase{"FormatErrorAfterAnEvent", {{"a.txt", "a\tb\t1\nbad line\nb\tc\t2\n"}}, "\t"},
                    LoadCase{"Missing", {{"missing.txt", ""}}, "\t"},
                    LoadCase{"CommaDelimiter", {{"a.txt", "a,b,3\n"}}, ","},
                    LoadCase{"SeriesWithAMissingFile", {{"s0", "a\tb\n"}, {"s1", ""}, {"s2", "b\tc\nc\tc\n"}}, "\t"},
                    LoadCase{"SeriesFormatError", {{"s0", "a\tb\n"}, {"s1", "a b\n"}}, "\t"}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST(QuietLoad, LoadSeriesTakesTheFileListAsGiven) {
  const ScratchDir dir;
  Messages fromList;
  const auto listed = evtmotif::loadSeries({dir.write("s0", "a\tb\n"), dir.write("s1", "b\tc\n")}, {}, fromList.sink());
  EXPECT_EQ(fromList.text, "Initializing network from 2 snapshots...\nNetwork initialized: 3 nodes and 2 events\n");
  EXPECT_EQ(listed->events, (std::vector<TEvent>{{0, 1, 2}, {1, 2, 3}}));
  EXPECT_FALSE(listed->loadReportedError());
}

TEST(FromEvents, EqualsLoadingAFileWithThoseLines) {
  const std::vector<evtmotif::LabelledEvent> events = {
      {"p", "q", 1}, {"q", "m", 2}, {"m", "m", 3}, {"q", "p", 4}, {"m", "a", 5}, {"m", "a", 5}};
  for (const bool directed : {false, true}) {
    SCOPED_TRACE(directed ? "directed" : "undirected");
    std::string lines;
    for (const auto& e : events) lines += e.node1 + "\t" + e.node2 + "\t" + std::to_string(e.time) + "\n";
    const ScratchDir dir;
    Messages fromFile;
    const auto loaded = evtmotif::load(dir.write("events.txt", lines), {.directed = directed}, fromFile.sink());
    Messages fromMemory;
    const auto built = evtmotif::fromEvents(events, directed, fromMemory.sink());

    EXPECT_EQ(fromMemory.text, fromFile.text);
    EXPECT_EQ(fromMemory.text, "Initializing temporal network...self loop is found. node-m\n"
                               "Network initialized: 4 nodes and 5 events\n");
    EXPECT_EQ(built->directed, directed);
    EXPECT_EQ(built->nodeIds, loaded->nodeIds);
    EXPECT_EQ(built->adjacency, loaded->adjacency);
    EXPECT_EQ(built->events, loaded->events);
    EXPECT_FALSE(built->loadReportedError());
  }
}

TEST(WithEvents, KeepsTheLabelsAndCountsLikeALoadedNetwork) {
  const ScratchDir dir;
  const auto like = quietLoad(dir.write("events.txt", kEvents));
  // The events of a smaller file over the same labels, given out of time order and with a self loop.
  const int32_t p = like->nodeIds.at("p");
  const int32_t q = like->nodeIds.at("q");
  const int32_t m = like->nodeIds.at("m");
  const auto network = evtmotif::withEvents(*like, {{4, m, q}, {1, p, q}, {3, q, q}, {2, q, m}, {4, p, m}});
  const auto expected = quietLoad(dir.write("expected.txt", "p\tq\t1\nq\tm\t2\nm\tq\t4\np\tm\t4\na\tp\t9\n"));

  EXPECT_EQ(network->nodeIds, like->nodeIds);
  EXPECT_FALSE(network->directed);
  EXPECT_EQ(network->events, (std::vector<TEvent>{{1, p, q}, {2, std::min(q, m), std::max(q, m)},
                                                  {4, std::min(p, m), std::max(p, m)},
                                                  {4, std::min(q, m), std::max(q, m)}}));
  const evtmotif::CountOptions options{.k_max = 3, .n_max = 3, .delta_t = 3, .orbits = true};
  const evtmotif::CountResult result = evtmotif::count(*network, options);
  // Without the last line of the file (a-p at 9, outside every window of the others) the counts agree.
  const evtmotif::CountResult reference = evtmotif::count(*expected, options);
  std::vector<evtmotif::GraphletCount> withoutLastRoot = reference.graphletCounts;
  ASSERT_EQ(withoutLastRoot.front().code, "12");
  --withoutLastRoot.front().count;
  EXPECT_EQ(result.graphletCounts, withoutLastRoot);

  // The original network, rebuilt from its own events, counts the same.
  const auto rebuilt = evtmotif::withEvents(*like, like->events);
  EXPECT_EQ(rebuilt->adjacency, like->adjacency);
  EXPECT_EQ(evtmotif::count(*rebuilt, options).nodeOrbitCounts, evtmotif::count(*like, options).nodeOrbitCounts);
}

TEST(Progress, CoversEveryRootInOrderOnAnyThreadCount) {
  const ScratchDir dir;
  const auto network = quietLoad(dir.write("events.txt", kEvents));
  for (const unsigned threads : {1u, 3u}) {
    SCOPED_TRACE(threads);
    std::size_t reached = 0;
    bool inOrder = true;
    const evtmotif::CountResult result = evtmotif::count(
        *network, {.k_max = 3, .n_max = 3, .delta_t = 5, .threads = threads}, [&](std::size_t first, std::size_t end) {
          inOrder = inOrder && first == reached && end > first;
          reached = end;
          return true;
        });
    EXPECT_EQ(result.status, evtmotif::CountStatus::kComplete);
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(reached, network->events.size());
    EXPECT_EQ(result.figures.threads, threads);
  }
}

// Many roots, so that a cancelled count has work left that it must not do.
std::string manyRootsEvents() {
  std::string lines;
  for (int t = 0; t < 2000; ++t) {
    std::ostringstream line;
    line << 'n' << t % 7 << "\tn" << t % 7 + 1 << '\t' << t << '\n';
    lines += line.str();
  }
  return lines;
}

TEST(Progress, ReturningFalseCancelsTheCount) {
  const ScratchDir dir;
  const auto network = quietLoad(dir.write("events.txt", manyRootsEvents()));
  // One thread reports before every root; threads that share report the roots
  // all of them have started, so how often depends on how they run: there the
  // first answer says stop.
  for (const auto& [threads, callsToStop] : {std::pair{1u, 3u}, std::pair{4u, 1u}}) {
    SCOPED_TRACE(threads);
    std::size_t calls = 0;
    std::size_t reached = 0;
    const evtmotif::CountResult result = evtmotif::count(
        *network, {.k_max = 3, .n_max = 3, .delta_t = 5, .orbits = true, .threads = threads},
        [&](std::size_t, std::size_t end) {
          reached = end;
          return ++calls < callsToStop;
        });
    EXPECT_EQ(result.status, evtmotif::CountStatus::kCancelled);
    EXPECT_EQ(calls, callsToStop);
    if (threads == 1) {
      EXPECT_LT(reached, network->events.size());
    }
    EXPECT_TRUE(result.graphletCounts.empty());
    EXPECT_TRUE(result.nodeOrbitCounts.empty());
    EXPECT_EQ(result.totalGraphlets, 0u);
  }
}

TEST(Progress, AStopRequestCancelsTheCountBeforeTheNextEvent) {
  const ScratchDir dir;
  const auto network = quietLoad(dir.write("events.txt", manyRootsEvents()));
  for (const unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    // Requested while the first block is handed out: no thread takes another.
    std::stop_source stop;
    std::size_t calls = 0;
    const evtmotif::CountResult result = evtmotif::count(
        *network, {.k_max = 3, .n_max = 3, .delta_t = 5, .threads = threads},
        [&](std::size_t, std::size_t) {
          ++calls;
          stop.request_stop();
          return true;
        },
        stop.get_token());
    EXPECT_EQ(result.status, evtmotif::CountStatus::kCancelled);
    EXPECT_EQ(calls, 1u);
    EXPECT_TRUE(result.graphletCounts.empty());
    EXPECT_EQ(result.totalGraphlets, 0u);

    std::stop_source early;
    early.request_stop();
    EXPECT_EQ(evtmotif::count(*network, {.k_max = 3, .n_max = 3, .delta_t = 5, .threads = threads}, {},
                              early.get_token())
                  .status,
              evtmotif::CountStatus::kCancelled);
  }
}

TEST(OutputNames, AsTheProgramNamesItsFiles) {
  const evtmotif::OutputNames plain = evtmotif::outputNames("dir/out", 3, 4, 10, false);
  EXPECT_EQ(plain.counts, "dir/out_dcounts_3_4_10.txt");
  EXPECT_EQ(plain.gdv, "dir/out_dgdv_3_4_10.txt");
  EXPECT_EQ(plain.graphletVector, "dir/out_dgcounts_3_4_10.txt");
  EXPECT_EQ(plain.time, "dir/out_time_3_4_10.txt");
  const evtmotif::OutputNames causal = evtmotif::outputNames("out", 3, 4, -10, true);
  EXPECT_EQ(causal.counts, "out_dccounts_3_4_-10.txt");
  EXPECT_EQ(causal.gdv, "out_dcgdv_3_4_-10.txt");
  EXPECT_EQ(causal.graphletVector, "out_dcgcounts_3_4_-10.txt");
  EXPECT_EQ(causal.time, "out_c_time_3_4_-10.txt");
}

TEST(AvailableCpuCount, IsTheAffinityMaskWithinTheQuota) {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
  unsigned expected = static_cast<unsigned>(CPU_COUNT(&mask));
  if (const std::optional<double> quota = evtmotif::cpu_quota::ofThisProcess()) {
    expected = std::min(expected, evtmotif::cpu_quota::threadsFor(*quota));
  }
  EXPECT_EQ(evtmotif::availableCpuCount(), expected);
  EXPECT_GE(evtmotif::availableCpuCount(), 1u);
}

}  // namespace
