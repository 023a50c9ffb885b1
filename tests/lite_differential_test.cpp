// The reduced program's merged-state count against its readable recursion, on
// generated reduced-form networks: self loops, duplicate lines, lines out of
// time order, zero, negative and extreme ids, negative times, hubs and
// snapshot series, on 1 to 7 threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "counting/engine/lite_graphlet_engine.h"
#include "counting/engine/lite_successor_index.h"
#include "counting/lite_graphlet_count.h"
#include "encoding/graphlet_encoding.h"
#include "tests/test_support.h"

namespace {

using testing_support::ScratchDir;

// Settings for writeNetwork. The probabilities apply line by line, so the shares in a finished
// network vary around them.
struct LiteNetworkSettings {
  int nodes = 6;
  int events = 30;
  int64_t timeSpan = 30;
  // Chance of forcing both ends to be equal. Self loops can also arise when the second end is
  // drawn freely and hits the first, so 0 does not rule them out.
  double selfLoopProbability = 0.1;
  double duplicateProbability = 0.1;
  double hubProbability = 0.3;
  // Chance that a line's time is 0 to 3 after the previous one instead of being drawn from the
  // whole span.
  double burstProbability = 0.3;
  bool timeOrdered = false;
  int snapshots = 0;  // a series of this many files instead of one event list
};

// Filled by position in the tests: Limits{5, 12, 6} means 5 events, 12 nodes and a time window of
// 6. The counting functions take n_max before k_max, so the fields are passed by name.
struct Limits {
  int32_t k_max;
  int32_t n_max;
  int64_t delta_t;
};

// Node ids around zero, with the extremes of the 32-bit range now and then.
std::vector<int32_t> nodeIds(std::mt19937_64& random, int count) {
  std::vector<int32_t> ids;
  // The range holds 2 * count + 7 values, always more than count, so the loop below can finish
  // although it refuses repeats. For count 2 it is -5 to 5, eleven values.
  std::uniform_int_distribution<int32_t> small(-count - 3, count + 3);
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  while (static_cast<int>(ids.size()) < count) {
    const double c = chance(random);
    const int32_t id = c < 0.05 ? INT32_MIN : c < 0.1 ? INT32_MAX : small(random);
    // Ids have to be distinct, or the network would have fewer nodes than the settings ask for.
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  return ids;
}

// Writes a reduced-form input and returns the program's input argument: one
// "time node1 node2" file, or a comma-separated series of "node1 node2" files.
std::string writeNetwork(std::mt19937_64& random, const LiteNetworkSettings& settings, const ScratchDir& dir) {
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  const std::vector<int32_t> ids = nodeIds(random, settings.nodes);
  std::uniform_int_distribution<std::size_t> node(0, ids.size() - 1);
  std::uniform_int_distribution<int64_t> anyTime(-3, settings.timeSpan);
  std::uniform_int_distribution<int64_t> smallStep(0, 3);
  struct Line {
    int64_t time;
    int32_t node1;
    int32_t node2;
  };
  std::vector<Line> lines;
  int64_t time = 0;
  while (static_cast<int>(lines.size()) < settings.events) {
    if (!lines.empty() && chance(random) < settings.duplicateProbability) {
      // The copy leaves time as it is, so a burst after a run of duplicates continues from the
      // line that was copied.
      lines.push_back(lines.back());
      continue;
    }
    // Bursts build on the previous time, so a run of them can pass timeSpan, while a free draw can
    // fall back to -3 and put the lines out of order.
    time = chance(random) < settings.burstProbability ? time + smallStep(random) : anyTime(random);
    const int32_t a = chance(random) < settings.hubProbability ? ids[0] : ids[node(random)];
    const int32_t b = chance(random) < settings.selfLoopProbability ? a : ids[node(random)];
    // Successors are filed under an event's first node only, so the ends are swapped half the time
    // to let the hub appear on both sides.
    lines.push_back(chance(random) < 0.5 ? Line{time, a, b} : Line{time, b, a});
  }
  if (settings.timeOrdered) {
    // The stable sort keeps lines of equal time in the order they were drawn.
    std::stable_sort(lines.begin(), lines.end(), [](const Line& x, const Line& y) { return x.time < y.time; });
  }
  if (settings.snapshots == 0) {
    std::string text;
    // Tokens are read across line breaks, so groups need not be lines.
    for (const Line& l : lines) {
      text += std::to_string(l.time);
      text += chance(random) < 0.2 ? '\n' : ' ';
      text += std::to_string(l.node1);
      text += '\t';
      text += std::to_string(l.node2);
      text += '\n';
    }
    return dir.write("events.txt", text);
  }
  std::vector<std::string> files(static_cast<std::size_t>(settings.snapshots));
  std::uniform_int_distribution<std::size_t> file(0, files.size() - 1);
  // The drawn time is dropped here, because in a series the position of the file gives the time.
  // Lines are scattered at random, so some files may stay empty.
  for (const Line& l : lines) files[file(random)] += std::to_string(l.node1) + " " + std::to_string(l.node2) + "\n";
  std::string series;
  for (std::size_t f = 0; f < files.size(); ++f) {
    if (f > 0) series += ',';
    series += dir.write("snapshot" + std::to_string(f) + ".txt", files[f]);
  }
  return series;
}

// A comma in the argument selects the series constructor. Output is captured and dropped because
// split prints the item count and the constructors print their errors.
std::unique_ptr<lite::TemporalNetwork> load(const std::string& input) {
  testing::internal::CaptureStdout();
  auto network = input.find(',') != std::string::npos
                     ? std::make_unique<lite::TemporalNetwork>(lite::split(input, ','))
                     : std::make_unique<lite::TemporalNetwork>(input);
  testing::internal::GetCapturedStdout();
  return network;
}

// The expected side: each event in turn starts the recursion as a prefix of length one, and all of
// them add to the same table. The work grows with the number of graphlets, so callers have to keep
// the limits small.
lite::GraphletCountTable readableCount(lite::TemporalNetwork& network, const Limits& limits) {
  lite::GraphletCountTable counts;
  for (const TEvent& event : network.getEvents()) {
    std::vector<TEvent> prefixG{event};
    lite::graphletCountFromPrefix(&network, &prefixG, &counts, limits.n_max, limits.k_max, limits.delta_t);
  }
  return counts;
}

// The tested side. While turning the engine's result into the table type of the recursion, it also
// checks that the run completed, that no code is listed twice and that the total equals the sum of
// the counts.
lite::GraphletCountTable engineCount(const lite::TemporalNetwork& network, const Limits& limits, unsigned threads,
                                     const Schedule& schedule) {
  const evtmotif::CountOptions options{
      .k_max = limits.k_max, .n_max = limits.n_max, .delta_t = limits.delta_t, .threads = threads};
  const evtmotif::CountResult result = lite::countGraphlets(network, options, schedule);
  EXPECT_EQ(result.status, evtmotif::CountStatus::kComplete);
  lite::GraphletCountTable counts;
  uint64_t total = 0;
  for (const auto& [code, count] : result.graphletCounts) {
    // Checked before the assignment, which would silently overwrite an earlier count for the same
    // code.
    EXPECT_EQ(counts.count(code), 0u) << code;
    counts[code] = static_cast<int64_t>(count);
    total += count;
  }
  EXPECT_EQ(result.totalGraphlets, total);
  return counts;
}

// Uses the engine itself to measure how large a case is before the one-by-one recursion is given
// it.
uint64_t totalGraphlets(const lite::TemporalNetwork& network, const Limits& limits) {
  const evtmotif::CountOptions options{.k_max = limits.k_max, .n_max = limits.n_max, .delta_t = limits.delta_t};
  return lite::countGraphlets(network, options).totalGraphlets;
}

// Grows every graphlet by the reduced rules carrying its encoding along, and
// checks at every step that it equals the whole sequence encoded again.
void checkCarriedEncoding(lite::TemporalNetwork& network, std::vector<TEvent>& sequence,
                          const encoding_nodeCodes& carried, const Limits& limits, int64_t& checked) {
  const encoding_nodeCodes whole = encodeGraphlet(sequence);
  ASSERT_EQ(carried.encoding, whole.encoding);
  ASSERT_EQ(carried.nodeCodes, whole.nodeCodes);
  ASSERT_EQ(carried.nodeCodes.size(), getGraphletNodes(sequence).size());
  ++checked;
  // The length limit comes after the checks, so sequences of exactly k_max events are verified but
  // not extended.
  if (static_cast<int64_t>(sequence.size()) >= limits.k_max) return;
  for (const TEvent& next : network.getNextEvents(sequence.back(), limits.delta_t)) {
    // Once n_max nodes are in use, an event may join only if both its nodes already have codes.
    const bool known = carried.nodeCodes.count(next.node1) != 0 && carried.nodeCodes.count(next.node2) != 0;
    if (static_cast<int64_t>(carried.nodeCodes.size()) >= limits.n_max && !known) continue;
    // One vector serves the whole recursion and is restored by pop_back. The carried encoding
    // needs no undoing, because each step passes a new one down.
    sequence.push_back(next);
    checkCarriedEncoding(network, sequence, encodeGraphletFromPrefix(carried, next), limits, checked);
    sequence.pop_back();
    // A failed ASSERT leaves only the call it is in, so each level has to check for it and return
    // as well.
    if (testing::Test::HasFatalFailure()) return;
  }
}

TEST(LiteSuccessorIndex, FindsWhatGetNextEventsFinds) {
  std::mt19937_64 random(3);
  for (int seed = 0; seed < 40; ++seed) {
    LiteNetworkSettings settings;
    settings.nodes = 2 + seed % 7;
    settings.selfLoopProbability = 0.2;
    settings.duplicateProbability = 0.2;
    const ScratchDir dir;
    auto network = load(writeNetwork(random, settings, dir));
    // Windows run from -1 to 4, so negative and zero windows are covered too.
    const int64_t delta_t = seed % 6 - 1;
    const lite::SuccessorIndex index(*network, delta_t);
    // The index numbers nodes in its own way; this maps an event back to the ids of the input
    // file.
    auto asInput = [&](const TEvent& e) {
      return TEvent{e.time, index.inputId(static_cast<uint32_t>(e.node1)),
                    index.inputId(static_cast<uint32_t>(e.node2))};
    };
    std::vector<TEvent> roots;
    for (std::size_t u = 0; u < index.uniqueEventCount(); ++u) {
      // Equal events share one slot with a copy count, so a line given twice appears here twice.
      // roots is compared unsorted, which also checks that the index keeps its events in ascending
      // order.
      for (uint64_t copy = 0; copy < index.copiesOf(u); ++copy) roots.push_back(asInput(index.uniqueEvent(u)));
    }
    std::vector<TEvent> events = network->getEvents();
    std::sort(events.begin(), events.end());
    ASSERT_EQ(roots, events) << "seed " << seed;
    std::vector<lite::SuccessorIndex::Successor> found;
    lite::SuccessorIndex::Scratch scratch = index.makeScratch();
    for (uint32_t slot = 0; slot < index.slotCount(); ++slot) {
      found.clear();
      index.successors(slot, found, scratch);
      std::vector<TEvent> successors;
      for (const auto& next : found) {
        const TEvent e = asInput(index.uniqueEvent(next.slot));
        // Successors lie in later slots, so a pass over the slots in order never has to go back.
        EXPECT_GT(next.slot, slot);
        // The shared node is the successor's first node, as getNextEvents finds events only under
        // that one.
        EXPECT_EQ(index.inputId(next.shared), e.node1);
        EXPECT_EQ(index.inputId(next.other), e.node2);
        successors.push_back(e);
      }
      std::vector<TEvent> expected = network->getNextEvents(asInput(index.uniqueEvent(slot)), delta_t);
      // Sorting removes differences in order but keeps repeats, so a successor found twice after a
      // self loop has to appear twice on both sides.
      std::sort(successors.begin(), successors.end());
      std::sort(expected.begin(), expected.end());
      ASSERT_EQ(successors, expected) << "seed " << seed << " slot " << slot;
    }
  }
}

TEST(LiteEngineAgainstRecursion, GeneratedNetworks) {
  std::mt19937_64 random(20240613);
  std::uniform_int_distribution<int> pick(0, 1 << 20);
  int64_t graphlets = 0;
  for (int seed = 0; seed < 400; ++seed) {
    LiteNetworkSettings settings;
    settings.nodes = 2 + pick(random) % 9;
    settings.events = 1 + pick(random) % 45;
    settings.timeSpan = 3 + pick(random) % 50;
    settings.selfLoopProbability = (pick(random) % 4) / 10.0;
    settings.duplicateProbability = (pick(random) % 3) / 10.0;
    settings.hubProbability = (pick(random) % 6) / 10.0;
    settings.burstProbability = (pick(random) % 8) / 10.0;
    settings.timeOrdered = seed % 3 == 0;
    settings.snapshots = seed % 5 == 4 ? 1 + pick(random) % 6 : 0;
    // Both size limits run from -1 to 6 and the window from -1 to 9, so limits that are zero or
    // negative are covered. Braces evaluate from left to right, which keeps the random draws in a
    // fixed order.
    Limits limits{pick(random) % 8 - 1, pick(random) % 8 - 1, static_cast<int64_t>(pick(random) % 11) - 1};
    const ScratchDir dir;
    auto network = load(writeNetwork(random, settings, dir));
    // Dense bursts can hold billions of long graphlets: the one-by-one
    // recursion gets the cases with at most a few hundred thousand.
    while (limits.k_max > 1 && totalGraphlets(*network, limits) > 300000) --limits.k_max;
    SCOPED_TRACE("seed " + std::to_string(seed) + ": k " + std::to_string(limits.k_max) + " n " +
                 std::to_string(limits.n_max) + " d " + std::to_string(limits.delta_t) +
                 (settings.snapshots > 0 ? " series" : "") + (settings.timeOrdered ? "" : " unordered"));
    const lite::GraphletCountTable expected = readableCount(*network, limits);
    // Thread counts repeat every 3 seeds and schedules every 4, so any 12 seeds in a row meet all
    // 12 pairings.
    const unsigned threads[] = {1, 2, 7};
    // Threads share time steps on every other network, whatever its density.
    const Schedule schedule{1u + static_cast<unsigned>(seed % 4),
                            seed % 2 == 0 ? ThreadSharing::kTimeSteps : ThreadSharing::kChosen};
    ASSERT_EQ(engineCount(*network, limits, threads[seed % 3], schedule), expected);
    for (const auto& [code, count] : expected) graphlets += count;
  }
  // The cases are not all trivial.
  EXPECT_GT(graphlets, 100000);
}

TEST(LiteEngineAgainstRecursion, WholeSequenceEncodingEqualsCarryingTheCode) {
  std::mt19937_64 random(7);
  int64_t checked = 0;
  for (int seed = 0; seed < 60; ++seed) {
    LiteNetworkSettings settings;
    settings.nodes = 3 + seed % 10;
    settings.events = 40;
    settings.selfLoopProbability = (seed % 4) / 8.0;
    const ScratchDir dir;
    auto network = load(writeNetwork(random, settings, dir));
    // Each event shares a node with the one before, so 5 events reach at most 6 nodes. The limit
    // of 12 therefore never cuts a sequence here; only length and window do.
    const Limits limits{5, 12, 6};
    for (const TEvent& root : network->getEvents()) {
      std::vector<TEvent> sequence{root};
      // The root is encoded as a step from the empty prefix, the same way as each later event.
      checkCarriedEncoding(*network, sequence, encodeGraphletFromPrefix({}, root), limits, checked);
      ASSERT_FALSE(HasFatalFailure()) << "seed " << seed;
    }
  }
  EXPECT_GT(checked, 10000);
}

TEST(LiteEngineAgainstRecursion, LargerNetworkGivesTheSameFileOnEveryThreadCount) {
  std::mt19937_64 random(11);
  LiteNetworkSettings settings;
  settings.nodes = 40;
  settings.events = 6000;
  settings.timeSpan = 3000;
  settings.selfLoopProbability = 0.05;
  const ScratchDir dir;
  auto network = load(writeNetwork(random, settings, dir));
  const Limits limits{4, 4, 25};
  const lite::GraphletCountTable expected = readableCount(*network, limits);
  std::string firstFile;
  for (const unsigned threads : {1u, 3u, 8u}) {
    const std::string path = dir.file("counts" + std::to_string(threads) + ".txt");
    {
      // The inner block closes the stream, so everything is on disk before the file is read back.
      std::ofstream out(path);
      ASSERT_TRUE(lite::graphletCount(network.get(), limits.n_max, limits.k_max, limits.delta_t, &out, threads));
    }
    const std::string file = testing_support::readFile(path);
    // The single-threaded file comes first and becomes the reference for 3 and 8 threads.
    if (firstFile.empty()) firstFile = file;
    EXPECT_EQ(file, firstFile) << threads << " threads";
  }
  std::string expectedFile;
  // Files are compared as text, so the order of the lines has to match the table's order as well
  // as the counts.
  for (const auto& [code, count] : expected) expectedFile += code + "\t" + std::to_string(count) + "\n";
  EXPECT_EQ(firstFile, expectedFile);
}

}  // namespace

namespace {

TEST(LiteProgram, CountThatCannotBeExactWritesNothing) {
  // Two copies of a self loop at each of 33 times: every step finds 4
  // successors, so the 33-event graphlets number 2 * 4^32 = 2^65.
  const ScratchDir dir;
  std::string events;
  // A self loop searches its node's list once for each end, so the 2 copies at the next time are
  // found twice each, which makes the 4 successors.
  for (int time = 1; time <= 33; ++time) events += std::to_string(time) + " 7 7\n" + std::to_string(time) + " 7 7\n";
  dir.write("loops.txt", events);
  const testing_support::ProgramRun run =
      testing_support::runProgram(testing_support::kEvtmotifLite, {"loops.txt", "33", "1", "1", "counts.txt"},
                                  dir.path().string());
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out,
            "ERROR: a graphlet count passed 18446744073709551615, the largest count that can be held exactly; "
            "no counts were written\n");
  EXPECT_FALSE(testing_support::fileExists(dir.file("counts.txt")));
  // Graphlets of 31 events grow from the roots at times 1 to 3: 3 * 2 * 4^30,
  // beyond the signed 64-bit range but exact.
  const testing_support::ProgramRun exact =
      testing_support::runProgram(testing_support::kEvtmotifLite, {"loops.txt", "31", "1", "1", "counts.txt"},
                                  dir.path().string());
  EXPECT_EQ(exact.exitStatus, 0);
  std::string longest;
  // Each self loop on the first node adds "11", so 31 events give a code of 62 ones.
  for (int event = 0; event < 31; ++event) longest += "11";
  const std::string counts = testing_support::readFile(dir.file("counts.txt"));
  // The search starts before the final newline and finds the one ahead of the last line. All codes
  // here consist of ones, so the longest sorts last.
  EXPECT_EQ(counts.substr(counts.rfind('\n', counts.size() - 2) + 1), longest + "\t6917529027641081856\n");
}

}  // namespace
