// The library API as a front end uses it: counts worked out by hand, quiet
// loading with the console texts handed over, networks built in memory, and a
// count that a progress callback can stop.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <stop_token>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "api/evtmotif.h"
#include "fuzz/reference_model.h"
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

// Orbit counts by node label, then orbit key.
using OrbitsByLabel = std::map<std::string, std::map<std::string, uint64_t>>;

// kEvents holds, with ids p=1 q=2 m=3 a=4 by first appearance and in time order,
//   e0 (1,p,q)  e1 (2,q,m)  e2 (4,p,q)  e3 = e4 (5,m,a)  e5 (6,p,a)  e6 (7,q,m)
// (the line q-p at 4 is stored as p-q). A successor of (t,x,y) lies in
// (t, t + delta_t] and is found in x's list first, as (t',x,v), then in y's,
// as (t',y,v) with v not x. Every event is a root, so 12 counts 7, and its
// orbit 12_1 counts p 3, q 4, m 4, a 3. A second event on the same pair gives
// 1212; one that brings a third node gives 1223, the new node taking code 3
// and the node it hangs on code 2 (codes 1 and 2 exchange when that is the
// node coded 1).
//
// K2N3, delta_t 3: the second events of each root, with the codes of p q m a:
//   e0: (4,p,q) 1212 p1 q1;  (2,q,m) 1223 p1 q2 m3
//   e1: (4,q,p) 1223 m1 q2 p3;  (5,m,a) twice: 1223 q1 m2 a3
//   e2: (6,p,a) 1223 q1 p2 a3;  (7,q,m) 1223 p1 q2 m3
//   e3, e4: (7,m,q) 1223 a1 m2 q3;  (6,a,p) 1223 m1 a2 p3  (each twice)
//   e5, e6: none in the window.
// K3N3, delta_t 5: the windows also take (6,p,a) after e0 (1223 q1 p2 a3) and
// (7,q,m) after e1 (1212 q1 m1); third events, within three nodes:
//   e0 (4,p,q) (6,p,a): 121223 q1 p2 a3;  e0 (4,p,q) (7,q,m): 121223 p1 q2 m3
//   e0 (2,q,m) (4,q,p): 122312 p1 q2 m3;  e0 (2,q,m) (7,q,m): 122323 p1 q2 m3
//   e1 (4,q,p) (7,q,m): 122312 m1 q2 p3;  e1 (5,m,a) (7,m,q), twice: 122312 q1 m2 a3
// (a and p at 5 and 6 would be a fourth node; nothing follows (6,p,a) or
// (7,q,m)). Without a third node limit, e0 (2,q,m) (5,m,a) would be counted.
// K4N4 causal, delta_t 5: in x's list an x-v event in (t - delta_t, t] with
// v not y blocks later x-v events. So q-p at 1 blocks (4,q,p) after e1,
// q-m at 2 blocks (7,q,m) after e2 = (4,p,q), and m-q at 2 blocks (7,m,q)
// after (5,m,a). What is left:
//   e0: (4,p,q) 1212, then (6,p,a) 121223 q1 p2 a3;  (6,p,a) 1223 q1 p2 a3;
//       (2,q,m) 1223 p1 q2 m3, then (7,q,m) 122323 p1 q2 m3, and (5,m,a)
//       twice: 122334 p1 q2 m3 a4, each then (6,a,p) 12233414 p1 q2 m3 a4
//   e1: (7,q,m) 1212;  (5,m,a) twice: 1223 q1 m2 a3, each then (6,a,p) 122334 q1 m2 a3 p4
//   e2: (6,p,a) 1223 q1 p2 a3
//   e3, e4: (6,a,p) 1223 m1 a2 p3  (each twice); e5, e6: nothing.
struct HandCase {
  const char* name;
  evtmotif::CountOptions options;
  std::vector<evtmotif::GraphletCount> counts;
  OrbitsByLabel orbits;
};

const evtmotif::CountOptions kK3N3{.k_max = 3, .n_max = 3, .delta_t = 5};

const std::vector<evtmotif::GraphletCount> kK3N3Counts = {
    {"12", 7}, {"1212", 2}, {"121223", 2}, {"1223", 11}, {"122312", 4}, {"122323", 1}};

const OrbitsByLabel kK3N3Orbits = {
    {"p", {{"12_1", 3}, {"1212_1", 1}, {"121223_1", 1}, {"121223_2", 1}, {"1223_1", 2}, {"1223_2", 2},
           {"1223_3", 3}, {"122312_1", 1}, {"122312_3", 1}, {"122323_1", 1}}},
    {"q", {{"12_1", 4}, {"1212_1", 2}, {"121223_1", 1}, {"121223_2", 1}, {"1223_1", 4}, {"1223_2", 3},
           {"1223_3", 2}, {"122312_1", 2}, {"122312_2", 2}, {"122323_2", 1}}},
    {"m", {{"12_1", 4}, {"1212_1", 1}, {"121223_3", 1}, {"1223_1", 3}, {"1223_2", 4}, {"1223_3", 2},
           {"122312_1", 1}, {"122312_2", 2}, {"122312_3", 1}, {"122323_3", 1}}},
    {"a", {{"12_1", 3}, {"121223_3", 1}, {"1223_1", 2}, {"1223_2", 2}, {"1223_3", 4}, {"122312_3", 2}}}};

const evtmotif::CountOptions kK4N4Causal{.k_max = 4, .n_max = 4, .delta_t = 5, .causal = true};

const std::vector<evtmotif::GraphletCount> kK4N4CausalCounts = {
    {"12", 7}, {"1212", 2}, {"121223", 1}, {"1223", 7}, {"122323", 1}, {"122334", 4}, {"12233414", 2}};

const OrbitsByLabel kK4N4CausalOrbits = {
    {"p", {{"12_1", 3}, {"1212_1", 1}, {"121223_2", 1}, {"1223_1", 1}, {"1223_2", 2}, {"1223_3", 2},
           {"122323_1", 1}, {"122334_1", 2}, {"122334_4", 2}, {"12233414_1", 2}}},
    {"q", {{"12_1", 4}, {"1212_1", 2}, {"121223_1", 1}, {"1223_1", 4}, {"1223_2", 1}, {"122323_2", 1},
           {"122334_1", 2}, {"122334_2", 2}, {"12233414_2", 2}}},
    {"m", {{"12_1", 4}, {"1212_1", 1}, {"1223_1", 2}, {"1223_2", 2}, {"1223_3", 1}, {"122323_3", 1},
           {"122334_2", 2}, {"122334_3", 2}, {"12233414_3", 2}}},
    {"a", {{"12_1", 3}, {"121223_3", 1}, {"1223_2", 2}, {"1223_3", 4}, {"122334_3", 2}, {"122334_4", 2},
           {"12233414_4", 2}}}};

evtmotif::CountOptions withThreads(evtmotif::CountOptions options, unsigned threads) {
  options.threads = threads;
  return options;
}

const std::vector<HandCase> kHandCases = {
    {"K2N3",
     {.k_max = 2, .n_max = 3, .delta_t = 3},
     {{"12", 7}, {"1212", 1}, {"1223", 10}},
     {{"p", {{"12_1", 3}, {"1212_1", 1}, {"1223_1", 2}, {"1223_2", 1}, {"1223_3", 3}}},
      {"q", {{"12_1", 4}, {"1212_1", 1}, {"1223_1", 3}, {"1223_2", 3}, {"1223_3", 2}}},
      {"m", {{"12_1", 4}, {"1223_1", 3}, {"1223_2", 4}, {"1223_3", 2}}},
      {"a", {{"12_1", 3}, {"1223_1", 2}, {"1223_2", 2}, {"1223_3", 3}}}}},
    {"K3N3", kK3N3, kK3N3Counts, kK3N3Orbits},
    {"K3N3OneThread", withThreads(kK3N3, 1), kK3N3Counts, kK3N3Orbits},
    {"K4N4Causal", kK4N4Causal, kK4N4CausalCounts, kK4N4CausalOrbits},
    {"K4N4CausalThreeThreads", withThreads(kK4N4Causal, 3), kK4N4CausalCounts, kK4N4CausalOrbits},
};

class HandDerivedCount : public testing::TestWithParam<HandCase> {};

// The tables as the engine gives them, the counts file made from them, and
// the gdv file over an orbit list that names some keys out of order, leaves
// out others and names one that no node takes: its expected text comes from
// the independent model of the gdv file (fuzz/reference_model.h) over the
// hand-derived orbit counts.
TEST_P(HandDerivedCount, TablesCountsFileAndGdvFile) {
  const HandCase& c = GetParam();
  const ScratchDir dir;
  const std::string input = dir.write("events.txt", kEvents);
  const std::string orbitList = dir.write("orbits.txt", kOrbitList);
  const auto network = quietLoad(input);
  const reference::Network model = reference::loadEventList(kEvents, "\t", false);
  ASSERT_TRUE(std::equal(network->nodeIds.begin(), network->nodeIds.end(), model.nodeIds.begin(),
                         model.nodeIds.end()));

  evtmotif::CountOptions options = c.options;
  options.orbits = true;
  const evtmotif::CountResult result = evtmotif::count(*network, options);
  ASSERT_EQ(result.status, evtmotif::CountStatus::kComplete);
  EXPECT_EQ(result.graphletCounts, c.counts);
  uint64_t total = 0;
  std::string countsFile;
  for (const evtmotif::GraphletCount& entry : c.counts) {
    total += entry.count;
    countsFile += entry.code + "\t" + std::to_string(entry.count) + "\n";
  }
  EXPECT_EQ(result.totalGraphlets, total);
  EXPECT_EQ(countsFileOf(result), countsFile);

  std::map<int32_t, std::string> labelOf;
  for (const auto& [label, id] : model.nodeIds) labelOf[id] = label;
  OrbitsByLabel orbits;
  for (const evtmotif::NodeOrbitCount& entry : result.nodeOrbitCounts) {
    ASSERT_LT(entry.orbit, result.orbitKeys.size());
    orbits[labelOf.at(entry.node)][result.orbitKeys[entry.orbit]] = entry.count;
  }
  EXPECT_EQ(orbits, c.orbits);

  std::map<std::pair<int32_t, std::string>, int64_t> expectedOrbits;
  for (const auto& [label, counts] : c.orbits) {
    for (const auto& [key, count] : counts) {
      expectedOrbits[{model.nodeIds.at(label), key}] = static_cast<int64_t>(count);
    }
  }
  const reference::GdvFile expectedGdv = reference::gdvFile(expectedOrbits, labelOf, kOrbitList);
  std::ostringstream gdv;
  Messages mismatches;
  evtmotif::writeGdvFile(gdv, result, evtmotif::readOrbitList(orbitList), *network, mismatches.sink());
  EXPECT_EQ(gdv.str(), expectedGdv.text);
  std::string mismatchLines;
  for (std::size_t i = 0; i < expectedGdv.mismatches; ++i) {
    mismatchLines += "the input k_max and n_max do not match the orbit file\n";
  }
  EXPECT_EQ(mismatches.text, mismatchLines);
  // Past two events, the list lacks keys that the count finds.
  EXPECT_EQ(expectedGdv.mismatches == 0, c.options.k_max <= 2);

  // As many threads as asked for, but no more than there are roots (distinct events).
  std::set<std::tuple<int64_t, int32_t, int32_t>> roots;
  for (const TEvent& e : network->events) roots.emplace(e.time, e.node1, e.node2);
  const unsigned asked = c.options.threads == 0 ? evtmotif::availableCpuCount() : c.options.threads;
  EXPECT_EQ(result.figures.threads, std::min<std::size_t>(asked, roots.size()));
  EXPECT_GT(result.figures.statesVisited, 0u);
}

INSTANTIATE_TEST_SUITE_P(Limits, HandDerivedCount, testing::ValuesIn(kHandCases),
                         [](const testing::TestParamInfo<HandCase>& info) { return std::string(info.param.name); });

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

// Directed counts worked out by hand. Nodes are coded by first appearance,
// the source of an event before its target; each event writes its source's
// code, then its target's. Every event is a root ("12"); a, b, c first appear
// in that order in every case.
struct DirectedCase {
  const char* name;
  std::vector<evtmotif::LabelledEvent> events;
  evtmotif::CountOptions options;
  std::map<std::string, uint64_t> counts;
};

TEST(DirectedCount, HandCheckedCases) {
  const evtmotif::CountOptions k2 = {.k_max = 2, .n_max = 3, .delta_t = 5, .orbits = true, .threads = 1};
  evtmotif::CountOptions causal = k2;
  causal.causal = true;
  const std::vector<DirectedCase> cases = {
      {"reply", {{"a", "b", 1}, {"b", "a", 2}}, k2, {{"12", 2}, {"1221", 1}}},
      {"forward", {{"a", "b", 1}, {"b", "c", 2}}, k2, {{"12", 2}, {"1223", 1}}},
      {"repeated", {{"a", "b", 1}, {"a", "b", 2}}, k2, {{"12", 2}, {"1212", 1}}},
      {"two sources, one target", {{"a", "b", 1}, {"c", "b", 2}}, k2, {{"12", 2}, {"1232", 1}}},
      {"one source, two targets", {{"a", "b", 1}, {"a", "c", 2}}, k2, {{"12", 2}, {"1213", 1}}},
      {"the target's source writes", {{"a", "b", 1}, {"c", "a", 2}}, k2, {{"12", 2}, {"1231", 1}}},
      // a->b and b->a at one time are two events, each followed by a->b.
      {"both ways at once", {{"a", "b", 1}, {"b", "a", 1}, {"a", "b", 2}}, k2, {{"12", 3}, {"1212", 1}, {"1221", 1}}},
      {"a repeated line", {{"a", "b", 1}, {"a", "b", 1}, {"b", "a", 2}}, k2, {{"12", 3}, {"1221", 2}}},
      {"three events", {{"a", "b", 1}, {"b", "c", 2}, {"c", "a", 3}},
       {.k_max = 3, .n_max = 3, .delta_t = 5, .orbits = true, .threads = 1},
       {{"12", 3}, {"1223", 2}, {"1231", 1}, {"122331", 1}}},
      // c->a at 8 joins a and c: the later c->a at 13 follows a->c at 8 but not a->b at 10.
      {"causal, without -t", {{"a", "c", 8}, {"a", "b", 10}, {"c", "a", 13}}, k2,
       {{"12", 3}, {"1213", 1}, {"1221", 1}, {"1231", 1}}},
      {"causal, with -t", {{"a", "c", 8}, {"a", "b", 10}, {"c", "a", 13}}, causal,
       {{"12", 3}, {"1213", 1}, {"1221", 1}}},
  };
  for (const DirectedCase& c : cases) {
    SCOPED_TRACE(c.name);
    Messages ignored;
    const auto network = evtmotif::fromEvents(c.events, true, ignored.sink());
    std::map<std::string, uint64_t> counted;
    for (const unsigned threads : {1u, 3u}) {
      evtmotif::CountOptions options = c.options;
      options.threads = threads;
      const evtmotif::CountResult result = evtmotif::count(*network, options);
      counted.clear();
      for (const auto& [code, count] : result.graphletCounts) counted[code] = count;
      EXPECT_EQ(counted, c.counts) << threads << " threads";
    }
  }
}

// The two nodes of a directed two-node graphlet hold two positions: 12_1 the
// source of the first event, 12_2 its target.
TEST(DirectedCount, TwoNodeGraphletsHaveAnOrbitPerNode) {
  Messages ignored;
  const auto network = evtmotif::fromEvents({{"a", "b", 1}, {"b", "a", 2}}, true, ignored.sink());
  const evtmotif::CountResult result =
      evtmotif::count(*network, {.k_max = 2, .n_max = 2, .delta_t = 5, .orbits = true, .threads = 1});
  OrbitsByLabel orbits;
  const std::map<int32_t, std::string> labels = {{network->nodeIds.at("a"), "a"}, {network->nodeIds.at("b"), "b"}};
  for (const evtmotif::NodeOrbitCount& entry : result.nodeOrbitCounts) {
    orbits[labels.at(static_cast<int32_t>(entry.node))][result.orbitKeys[entry.orbit]] = entry.count;
  }
  const OrbitsByLabel expected = {{"a", {{"12_1", 1}, {"12_2", 1}, {"1221_1", 1}}},
                                  {"b", {{"12_1", 1}, {"12_2", 1}, {"1221_2", 1}}}};
  EXPECT_EQ(orbits, expected);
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
  // By bins too: one bin that all threads share, or many taken costliest first.
  for (const auto& [threads, binWidth] : {std::pair{1u, int64_t{0}}, std::pair{3u, int64_t{0}}, std::pair{3u, int64_t{1000}},
                                          std::pair{3u, int64_t{2}}}) {
    SCOPED_TRACE(std::to_string(threads) + " threads, bins of " + std::to_string(binWidth));
    std::size_t reached = 0;
    bool inOrder = true;
    const evtmotif::CountResult result = evtmotif::count(
        *network, {.k_max = 3, .n_max = 3, .delta_t = 5, .threads = threads, .binWidth = binWidth},
        [&](std::size_t first, std::size_t end) {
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
  // Directed results never overwrite undirected ones: D before the c of causal.
  const evtmotif::OutputNames directed = evtmotif::outputNames("out", 3, 4, 10, false, true);
  EXPECT_EQ(directed.counts, "out_dDcounts_3_4_10.txt");
  EXPECT_EQ(directed.gdv, "out_dDgdv_3_4_10.txt");
  EXPECT_EQ(directed.graphletVector, "out_dDgcounts_3_4_10.txt");
  EXPECT_EQ(directed.time, "out_D_time_3_4_10.txt");
  const evtmotif::OutputNames both = evtmotif::outputNames("out", 3, 4, 10, true, true);
  EXPECT_EQ(both.counts, "out_dDccounts_3_4_10.txt");
  EXPECT_EQ(both.gdv, "out_dDcgdv_3_4_10.txt");
  EXPECT_EQ(both.time, "out_Dc_time_3_4_10.txt");
  EXPECT_EQ(evtmotif::timelineFileName("out", 3, 4, 10, true, 60, true), "out_dDctimeline_3_4_10_60.txt");
  EXPECT_EQ(evtmotif::timelineFileName("out", 3, 4, 10, false, 60), "out_dtimeline_3_4_10_60.txt");
}

}  // namespace

// Counts by the time of the root: each bin's table is the count of the
// roots in that bin alone, and the bins add up to the whole count, on
// generated networks with bursts, equal times on both sides of a bin edge,
// negative times, with and without the causal rule and orbits, on one and
// several threads.
TEST(Timeline, EachBinIsTheCountOfItsRootsAndTheBinsAddUpToTheWhole) {
  const ScratchDir dir;
  std::mt19937_64 random(31);
  for (int seed = 0; seed < 24; ++seed) {
    testing_support::GeneratorSettings generator;
    generator.nodes = 4 + seed % 6;
    generator.events = 60;
    generator.timeSpan = 40;
    std::vector<testing_support::GeneratedEvent> events = testing_support::generateEvents(random, generator);
    for (testing_support::GeneratedEvent& e : events) e.time -= seed % 3 == 0 ? 20 : 0;  // times below 0 too
    const auto network = quietLoad(dir.write("events.txt", testing_support::eventListText(events)));
    const int64_t width = 1 + seed % 7;
    evtmotif::CountOptions options{.k_max = 2 + seed % 3, .n_max = 2 + seed % 3, .delta_t = seed % 5,
                                   .causal = seed % 2 == 1, .orbits = seed % 4 == 1,
                                   .threads = 1 + static_cast<unsigned>(seed % 4) * 2};
    SCOPED_TRACE("seed " + std::to_string(seed) + " width " + std::to_string(width));
    const evtmotif::CountResult whole = evtmotif::count(*network, options);
    options.binWidth = width;
    const evtmotif::CountResult binned = evtmotif::count(*network, options);
    ASSERT_EQ(binned.status, evtmotif::CountStatus::kComplete);
    EXPECT_EQ(binned.graphletCounts, whole.graphletCounts);
    EXPECT_EQ(binned.orbitKeys, whole.orbitKeys);
    EXPECT_EQ(binned.nodeOrbitCounts, whole.nodeOrbitCounts);
    EXPECT_EQ(binned.totalGraphlets, whole.totalGraphlets);

    // Each bin against a count of its roots alone, found here from the times.
    std::map<int64_t, std::pair<std::size_t, std::size_t>> bins;  // start -> positions of its roots
    for (std::size_t i = 0; i < network->events.size(); ++i) {
      const int64_t time = network->events[i].time;
      const int64_t start = (time >= 0 ? time / width : -((-time + width - 1) / width)) * width;
      auto [at, fresh] = bins.try_emplace(start, i, i + 1);
      if (!fresh) at->second.second = i + 1;
    }
    std::vector<evtmotif::TimelineCount> expected;
    options.binWidth = 0;
    for (const auto& [start, positions] : bins) {
      for (const evtmotif::GraphletCount& entry : evtmotif::countRootRanges(*network, options, {positions}).graphletCounts) {
        expected.push_back({start, entry.code, entry.count});
      }
    }
    EXPECT_EQ(binned.timeline, expected);

    // Shared between processes: the parts of the graphlets, and ranges of roots that cut bins in
    // pieces, each add up bin by bin to the same timeline.
    options.binWidth = width;
    const auto addUp = [](std::map<std::pair<int64_t, std::string>, uint64_t>& sums,
                          const evtmotif::CountResult& result) {
      for (const evtmotif::TimelineCount& row : result.timeline) sums[{row.start, row.code}] += row.count;
    };
    std::map<std::pair<int64_t, std::string>, uint64_t> wholeSums;
    addUp(wholeSums, binned);
    std::map<std::pair<int64_t, std::string>, uint64_t> partSums;
    for (uint32_t part = 0; part < 3; ++part) addUp(partSums, evtmotif::countPart(*network, options, part, 3));
    EXPECT_EQ(partSums, wholeSums);
    const std::size_t size = network->events.size();
    std::map<std::pair<int64_t, std::string>, uint64_t> rangeSums;
    addUp(rangeSums, evtmotif::countRootRanges(*network, options, {{0, size / 3}, {size / 2, 2 * size / 3}}));
    addUp(rangeSums, evtmotif::countRootRanges(*network, options, {{size / 3, size / 2}, {2 * size / 3, size}}));
    EXPECT_EQ(rangeSums, wholeSums);

    // The same roots handed out in rounds, as processes taking work from each other get them (the
    // last ones in two parts of their graphlets), and the count of the rounds in the same tables:
    // the tables and timeline of one count.
    for (const evtmotif::CountResult& expectedResult : {binned, whole}) {
      options.binWidth = expectedResult.timeline.empty() ? 0 : width;
      const std::vector<evtmotif::RootRangeWork> answers{
          {.ranges = {{0, size / 3}}, .part = 0, .parts = 1},
          {.ranges = {{size / 2, 2 * size / 3}, {2 * size / 3, size}}, .part = 1, .parts = 2},
          {.ranges = {{size / 2, size}}, .part = 0, .parts = 2}};
      std::size_t answer = 0;
      const evtmotif::CountResult inRounds =
          evtmotif::countRootRanges(*network, options, {{size / 3, size / 2}}, {}, [&] {
            return answer < answers.size() ? answers[answer++] : evtmotif::RootRangeWork{};
          });
      ASSERT_EQ(inRounds.status, evtmotif::CountStatus::kComplete);
      EXPECT_EQ(answer, answers.size());
      EXPECT_EQ(inRounds.graphletCounts, expectedResult.graphletCounts);
      EXPECT_EQ(inRounds.orbitKeys, expectedResult.orbitKeys);
      EXPECT_EQ(inRounds.nodeOrbitCounts, expectedResult.nodeOrbitCounts);
      EXPECT_EQ(inRounds.totalGraphlets, expectedResult.totalGraphlets);
      EXPECT_EQ(inRounds.timeline, expectedResult.timeline);
    }
  }
}

// Threads that take roots or waiting states from each other must keep them in
// the bin they came from: on a network dense enough for threads to split
// blocks and hand states over, the timeline is the one-thread timeline.
TEST(Timeline, ThreadsThatShareWorkKeepEachPieceInItsBin) {
  const ScratchDir dir;
  std::mt19937_64 random(7);
  testing_support::GeneratorSettings generator;
  generator.nodes = 12;
  generator.events = 3000;
  generator.timeSpan = 900;
  generator.burstProbability = 0.6;
  const auto network =
      quietLoad(dir.write("events.txt", testing_support::eventListText(testing_support::generateEvents(random, generator))));
  for (const auto& [k, width, orbits] : {std::tuple{4, 37, false}, {5, 100, true}, {4, 1, false}}) {
    evtmotif::CountOptions options{.k_max = k, .n_max = 4, .delta_t = 6, .orbits = orbits, .threads = 1, .binWidth = width};
    const evtmotif::CountResult alone = evtmotif::count(*network, options);
    ASSERT_EQ(alone.status, evtmotif::CountStatus::kComplete);
    for (const unsigned threads : {2u, 7u, 16u}) {
      SCOPED_TRACE("k " + std::to_string(k) + " width " + std::to_string(width) + " threads " + std::to_string(threads));
      options.threads = threads;
      const evtmotif::CountResult shared = evtmotif::count(*network, options);
      ASSERT_EQ(shared.status, evtmotif::CountStatus::kComplete);
      EXPECT_TRUE(shared.timeline == alone.timeline);
      EXPECT_TRUE(shared.graphletCounts == alone.graphletCounts);
      EXPECT_TRUE(shared.nodeOrbitCounts == alone.nodeOrbitCounts);
    }
  }
}
