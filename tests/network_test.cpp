/*
 * The tests write small event files to a scratch directory, build a TemporalNetwork from them with
 * standard output captured, and compare the printed text, events, node ids and error details with
 * expected values. Expected events hold ids rather than labels: ids start at 1 and follow the
 * first appearance of a label in the input, so changing the line order of a test file changes the
 * numbers. The successor tests load a list the same way and then ask for the events that may
 * follow a given one. Those tests also depend on the global ONLY_CAUSAL_EVENTS, which must be set
 * before the query and put back afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "network/temporal_network.h"
#include "tests/test_support.h"

namespace {

using testing_support::ScratchDir;

// Owns the loaded network together with exactly the text its constructor printed.
struct Loaded {
  std::unique_ptr<TemporalNetwork> network;
  std::string console;
};

// The capture begins after the file is written and ends once the constructor is done, so the
// returned text is the loader's alone. The braced return evaluates its parts from left to right.
// Without other arguments the list is tab separated and undirected.
Loaded loadEventList(const std::string& content, const std::string& delimiter = "\t",
                     bool directed = false) {
  const ScratchDir dir;
  const std::string path = dir.write("events.txt", content);
  testing::internal::CaptureStdout();
  auto network = std::make_unique<TemporalNetwork>(directed, path, delimiter);
  return {std::move(network), testing::internal::GetCapturedStdout()};
}

std::vector<TEvent> eventsOf(TemporalNetwork& network) { return network.getEvents(); }

struct LoaderCase {
  const char* name;
  std::string content;
  std::string delimiter;
  std::string console;  // after "Initializing temporal network..."
  std::vector<TEvent> events;
  std::size_t nodes;
  bool reportsError;
};

class EventListLoader : public testing::TestWithParam<LoaderCase> {};

// The banner has no line feed, so the expected text of a case continues on the same line. The
// checks are EXPECT rather than ASSERT, so one wrong case shows its console, events and node count
// together.
TEST_P(EventListLoader, PrintsAndStoresWhatTheLinesSay) {
  const LoaderCase& c = GetParam();
  Loaded loaded = loadEventList(c.content, c.delimiter);
  EXPECT_EQ(loaded.console, "Initializing temporal network..." + c.console);
  EXPECT_EQ(eventsOf(*loaded.network), c.events);
  EXPECT_EQ(loaded.network->nodeIds.size(), c.nodes);
  EXPECT_EQ(loaded.network->loadReportedError(), c.reportsError);
}

const std::string kFormatError = "ERROR: Incorrect file format\n";

// Ids explain most of the expected numbers. In LabelsAreExactBytes, "7" becomes 1, "07" becomes 2
// and "7 " becomes 3, so the second line, "7 " to "7", is stored as {2, 1, 3}. In
// TimesReadLikeStrtoll, "12.5" reads as 12, "x" as 0 and " 7\r" as 7, and the events come back
// sorted by time, not in line order. In ByteOrderMarkIsSkipped, the mark on the second line stays
// in its label, which makes a third node.
INSTANTIATE_TEST_SUITE_P(
    Cases, EventListLoader,
    testing::Values(
        LoaderCase{"Clean", "a\tb\t5\nb\tc\t7\n", "\t", "Network initialized: 3 nodes and 2 events\n",
                   {{5, 1, 2}, {7, 2, 3}}, 3, false},
        LoaderCase{"LastLineWithoutLineFeed", "a\tb\t5\nc\ta\t9", "\t",
                   "Network initialized: 3 nodes and 2 events\n", {{5, 1, 2}, {9, 1, 3}}, 3, false},
        LoaderCase{"EmptyLineStopsLoading", "a\tb\t5\n\nb\tc\t7\n", "\t", kFormatError, {{5, 1, 2}}, 2, true},
        LoaderCase{"EmptyLastLineStopsLoading", "a\tb\t5\n\n", "\t", kFormatError, {{5, 1, 2}}, 2, true},
        LoaderCase{"FourFieldsStopLoading", "a\tb\t5\nb\tc\t7\t1\n", "\t", kFormatError, {{5, 1, 2}}, 2, true},
        LoaderCase{"HeaderIsAnEventAtTimeZero", "i\tj\tt\na\tb\t3\n", "\t",
                   "Network initialized: 4 nodes and 2 events\n", {{0, 1, 2}, {3, 3, 4}}, 4, false},
        LoaderCase{"TimesReadLikeStrtoll", "a\tb\t12.5\na\tc\t-3\nb\tc\tx\nc\td\t 7\r\n", "\t",
                   "Network initialized: 4 nodes and 4 events\n",
                   {{-3, 1, 3}, {0, 2, 3}, {7, 3, 4}, {12, 1, 2}}, 4, false},
        LoaderCase{"MillisecondTimesKeepSixtyFourBits", "a\tb\t1600000000123\n", "\t",
                   "Network initialized: 2 nodes and 1 events\n", {{1600000000123, 1, 2}}, 2, false},
        LoaderCase{"SelfLoopSkippedButLabelCounted", "a\ta\t3\na\tb\t4\n", "\t",
                   "self loop is found. node-a\nNetwork initialized: 2 nodes and 1 events\n",
                   {{4, 1, 2}}, 2, false},
        LoaderCase{"LeadingDelimiterGivesEmptyLabel", "\tb\t1\n", "\t",
                   "Network initialized: 2 nodes and 1 events\n", {{1, 1, 2}}, 2, false},
        LoaderCase{"LabelsAreExactBytes", "7\t07\t1\n7 \t7\t2\n", "\t",
                   "Network initialized: 3 nodes and 2 events\n", {{1, 1, 2}, {2, 1, 3}}, 3, false},
        LoaderCase{"TwoCharacterDelimiter", "a, b, 5\n", ", ", "Network initialized: 2 nodes and 1 events\n",
                   {{5, 1, 2}}, 2, false},
        LoaderCase{"EmptyDelimiterNeverSplits", "a\tb\t5\n", "", kFormatError, {}, 0, true},
        LoaderCase{"EmptyFile", "", "\t", "Network initialized: 0 nodes and 0 events\n", {}, 0, false},
        // A byte order mark is not part of the first label; later ones are.
        LoaderCase{"ByteOrderMarkIsSkipped", "\xEF\xBB\xBF" "a\tb\t5\n\xEF\xBB\xBF" "a\tb\t6\n", "\t",
                   "Network initialized: 3 nodes and 2 events\n", {{5, 1, 2}, {6, 2, 3}}, 3, false},
        LoaderCase{"OnlyAByteOrderMarkIsEmpty", "\xEF\xBB\xBF", "\t",
                   "Network initialized: 0 nodes and 0 events\n", {}, 0, false}),
    [](const testing::TestParamInfo<LoaderCase>& info) { return std::string(info.param.name); });

// Unlike a format error, a file that cannot be opened still leads to the summary line, with zero
// counts. Both kinds of failure set loadReportedError.
TEST(EventListLoader, MissingFileReportsAndGivesAnEmptyNetwork) {
  testing::internal::CaptureStdout();
  TemporalNetwork network(false, std::string("/nonexistent/events.txt"), "\t");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Initializing temporal network...ERROR: Unable to open file '/nonexistent/events.txt'\n"
            "Network initialized: 0 nodes and 0 events\n");
  EXPECT_EQ(network.getEventCount(), 0u);
  EXPECT_TRUE(network.loadReportedError());
}

// What a front end tells the user besides the loader's console text: where
// and why loading stopped, and the first line out of time order.
TEST(EventListLoader, NotesWhereLoadingStoppedAndWhereTimeWentBack) {
  struct Case {
    const char* name;
    std::string content;
    std::string delimiter;
    std::string detail;  // with FILE for the file name
    // Counted from 1; 0 means that no line was out of order.
    std::size_t outOfOrderLine;
  };
  const std::vector<Case> cases = {
      {"Clean", "a\tb\t5\nb\tc\t5\nc\td\t7\n", "\t", "", 0},
      {"WrongDelimiter", "a,b,5\n", "\t", "file 'FILE', line 1: expected 3 fields separated by a tab, found 1", 0},
      {"FourFields", "a\tb\t5\nb\tc\t7\t1\n", "\t",
       "file 'FILE', line 2: expected 3 fields separated by a tab, found 4", 0},
      {"EmptyLine", "a\tb\t5\n\n", "\t", "file 'FILE', line 2: the line is empty, expected 3 fields", 0},
      {"OtherDelimiter", "a, b, 5\nb, c\n", ", ", "file 'FILE', line 2: expected 3 fields separated by ', ', found 2",
       0},
      {"TimeGoesBack", "a\tb\t5\nb\tc\t7\nc\td\t6\nd\ta\t1\n", "\t", "", 3},
      // A skipped self loop has no place in any list, so its time does not count.
      {"SelfLoopOutOfOrder", "a\tb\t5\nc\tc\t1\nb\tc\t7\n", "\t", "", 0},
      {"OutOfOrderBeforeTheBadLine", "a\tb\t5\nb\tc\t4\nx\n", "\t",
       "file 'FILE', line 3: expected 3 fields separated by a tab, found 1", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDir dir;
    const std::string path = dir.write("events.txt", c.content);
    testing::internal::CaptureStdout();
    const TemporalNetwork network(false, path, c.delimiter);
    // Ends the capture and drops the text; only the recorded details matter here.
    testing::internal::GetCapturedStdout();
    std::string detail = c.detail;
    // The scratch path is known only at run time, so it is put in here. An empty detail has no
    // FILE and stays empty, which checks that a good load leaves no message.
    if (const std::size_t at = detail.find("FILE"); at != std::string::npos) detail.replace(at, 4, path);
    EXPECT_EQ(network.formatErrorDetail(), detail);
    EXPECT_EQ(network.firstOutOfOrderLine(), c.outOfOrderLine);
  }
}

TEST(SeriesLoader, NotesWhereLoadingStopped) {
  const ScratchDir dir;
  const std::vector<std::string> names = {dir.write("s0", "a\tb\n"), dir.write("s1", "b\tc\nc\td\tx\n")};
  testing::internal::CaptureStdout();
  const TemporalNetwork network(false, names, "\t");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(network.formatErrorDetail(),
            "file '" + names[1] + "', line 2: expected 2 fields separated by a tab, found 3");
  // Times follow the order of the files and so cannot go back, which leaves this at 0.
  EXPECT_EQ(network.firstOutOfOrderLine(), 0u);
}

// On Linux a directory can be opened for reading and fail only at the first read. A loader that
// checked the opening alone would take it for an empty file and report no error.
TEST(EventListLoader, DirectoryIsReportedLikeAMissingFile) {
  const ScratchDir dir;
  const std::string path = dir.path().string();
  testing::internal::CaptureStdout();
  TemporalNetwork network(false, path, "\t");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Initializing temporal network...ERROR: Unable to open file '" + path + "'\n"
            "Network initialized: 0 nodes and 0 events\n");
  EXPECT_TRUE(network.loadReportedError());
}

TEST(EventListLoader, StoresEachEventUnderBothNodesInInputOrder) {
  Loaded loaded = loadEventList("a\tb\t5\nc\ta\t3\na\tb\t5\n");
  using List = std::vector<std::pair<int64_t, int32_t>>;
  // Each entry is a time and the other node. The event at 3 stays between the two at 5 because
  // these lists are not sorted, and the repeated line keeps its second entry. The successor search
  // depends on this order.
  EXPECT_EQ(loaded.network->adjacency.at(1), (List{{5, 2}, {3, 3}, {5, 2}}));
  EXPECT_EQ(loaded.network->adjacency.at(2), (List{{5, 1}, {5, 1}}));
  EXPECT_EQ(loaded.network->adjacency.at(3), (List{{3, 1}}));
}

// The second line, b to a, is turned round to {5, 1, 2} and equals the other two. All three
// remain, so getEventCount counts lines, not distinct events.
TEST(Events, UndirectedEventsHaveTheSmallerNodeFirstAndDuplicatesStay) {
  Loaded loaded = loadEventList("a\tb\t5\nb\ta\t5\na\tb\t5\n");
  EXPECT_EQ(loaded.network->getEvents(), (std::vector<TEvent>{{5, 1, 2}, {5, 1, 2}, {5, 1, 2}}));
  EXPECT_EQ(loaded.network->getEventCount(), 3u);
}

// Here b to a stays {4, 2, 1}; undirected loading would have given {4, 1, 2}.
TEST(Events, DirectedEventsKeepTheirOrientation) {
  Loaded loaded = loadEventList("a\tb\t5\nb\ta\t4\n", "\t", true);
  EXPECT_EQ(loaded.network->getEvents(), (std::vector<TEvent>{{4, 2, 1}, {5, 1, 2}}));
  EXPECT_FALSE(loaded.network->adjacency.count(2) == 0);
}

TEST(Events, ListIsInTimeOrderAndServedFromTheCache) {
  Loaded loaded = loadEventList("c\td\t9\na\tb\t5\nb\tc\t5\na\tc\t1\n");
  const std::vector<TEvent> first = loaded.network->getEvents();
  for (std::size_t i = 1; i < first.size(); ++i) EXPECT_LE(first[i - 1].time, first[i].time);
  // With the adjacency lists emptied, a list built from them again would be empty. Getting the
  // same events therefore shows that the second call returns the stored result.
  loaded.network->adjacency.clear();
  EXPECT_EQ(loaded.network->getEvents(), first);
}

TEST(Events, SortedByTimeThenNodesForNarrowAndWideTimeRanges) {
  // A narrow range of times takes a counting sort, a wide one a comparison sort.
  std::mt19937_64 random(5);
  // With 400 events in a span of 20 many times are equal, so the order by nodes is exercised as
  // well; a span of 2^40 makes the times sparse. The fixed seed repeats the same random numbers on
  // each run.
  for (const int64_t span : {int64_t{20}, int64_t{1} << 40}) {
    testing_support::GeneratorSettings generator;
    generator.events = 400;
    generator.timeSpan = span;
    generator.timeOrdered = false;
    const auto generated = testing_support::generateEvents(random, generator);
    Loaded loaded = loadEventList(testing_support::eventListText(generated));
    std::vector<TEvent> expected;
    for (const auto& e : generated) {
      // The generated node numbers are only labels to the loader, which gives them new ids by
      // first appearance. They have to be translated before the smaller one is chosen, since the
      // order of the ids may differ from the order of the numbers.
      const int32_t a = loaded.network->nodeIds.at(std::to_string(e.node1));
      const int32_t b = loaded.network->nodeIds.at(std::to_string(e.node2));
      expected.push_back(TEvent{e.time, std::min(a, b), std::max(a, b)});
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(loaded.network->getEvents(), expected);
  }
}

// In the first three pairs the later fields are larger or equal on the smaller side where they
// could mislead: {1, 9, 9} must precede {2, 0, 0}, so a comparison that looked at nodes before
// time would fail. The pair with -1 checks that times compare as signed numbers.
TEST(Events, OrderIsTimeThenNode1ThenNode2) {
  EXPECT_LT((TEvent{1, 9, 9}), (TEvent{2, 0, 0}));
  EXPECT_LT((TEvent{1, 2, 9}), (TEvent{1, 3, 0}));
  EXPECT_LT((TEvent{1, 2, 3}), (TEvent{1, 2, 4}));
  EXPECT_LT((TEvent{-1, 5, 5}), (TEvent{0, 1, 1}));
  EXPECT_EQ((TEvent{1, 2, 3}), (TEvent{1, 2, 3}));
  // The predicate is not the same as operator<, which puts {1, 2, 3} before {1, 3, 0} because 2 is
  // less than 3. For these two events of equal time the predicate answers false.
  EXPECT_FALSE(sort_events_pred{}(TEvent{1, 2, 3}, TEvent{1, 3, 0}));
}

struct SeriesCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // name, content ("" name = missing)
  std::string console;
  std::vector<TEvent> events;
  std::size_t nodes;
};

TEST(SeriesLoader, Cases) {
  // The position that becomes the time counts opened files only: in the first case s2 is third in
  // the list but its events get time 1. In ThirdFieldIsAFormatError, "b x" is one label, since
  // only the tab splits, and the next line causes the error. In BadLineEndsTheWholeSeries the
  // labels c and d of s1 never become nodes.
  const std::vector<SeriesCase> cases = {
      {"MissingMiddleFileUsesNoIndex",
       {{"s0", "a\tb\n"}, {"", ""}, {"s2", "b\tc\nc\ta\n"}},
       "Initializing network from 3 snapshots...\nERROR: Unable to open file 'MISSING'\n"
       "Network initialized: 3 nodes and 3 events\n",
       {{0, 1, 2}, {1, 1, 3}, {1, 2, 3}},
       3},
      // CR LF line ends: b and "b\r" would be two nodes.
      {"CarriageReturnLineEndsAreDropped",
       {{"s0", "a\tb\r\nb\ta\r\nc\tb\n"}},
       "Initializing network from 1 snapshots...\nNetwork initialized: 3 nodes and 3 events\n",
       {{0, 1, 2}, {0, 1, 2}, {0, 2, 3}},
       3},
      // Only the last carriage return goes: one inside the label stays.
      {"InnerCarriageReturnStays",
       {{"s0", "a\tb\r\r\nb\ta\n"}},
       "Initializing network from 1 snapshots...\nNetwork initialized: 3 nodes and 2 events\n",
       {{0, 1, 2}, {0, 1, 3}},
       3},
      // Each file of a series may start with a byte order mark.
      {"ByteOrderMarkIsSkippedInEveryFile",
       {{"s0", "\xEF\xBB\xBF" "a\tb\n"}, {"s1", "\xEF\xBB\xBF" "b\ta\n"}},
       "Initializing network from 2 snapshots...\nNetwork initialized: 2 nodes and 2 events\n",
       {{0, 1, 2}, {1, 1, 2}},
       2},
      {"ThirdFieldIsAFormatError",
       {{"s0", "a\tb x\na\tb\tc\n"}},
       "Initializing network from 1 snapshots...\nERROR: Incorrect file format\n",
       {{0, 1, 2}},
       2},
      {"BadLineEndsTheWholeSeries",
       {{"s0", "a\tb\nab\n"}, {"s1", "c\td\n"}},
       "Initializing network from 2 snapshots...\nERROR: Incorrect file format\n",
       {{0, 1, 2}},
       2},
      {"NoFileOpens",
       {{"", ""}, {"", ""}},
       "Initializing network from 2 snapshots...\nERROR: Unable to open file 'MISSING'\n"
       "ERROR: Unable to open file 'MISSING'\nNetwork initialized: 0 nodes and 0 events\n",
       {},
       0},
      {"SelfLoop",
       {{"s0", "a\ta\nb\ta\n"}},
       "Initializing network from 1 snapshots...\nself loop is found. node-a\n"
       "Network initialized: 2 nodes and 1 events\n",
       {{0, 1, 2}},
       2},
  };
  for (const SeriesCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDir dir;
    std::vector<std::string> names;
    for (const auto& [name, content] : c.files) {
      // An empty name gives a path at which nothing is written, so opening it fails. The names
      // keep the order of the case, which decides the times.
      names.push_back(name.empty() ? dir.file("missing") : dir.write(name, content));
    }
    testing::internal::CaptureStdout();
    TemporalNetwork network(false, names, "\t");
    std::string console = testing::internal::GetCapturedStdout();
    const std::string missing = dir.file("missing");
    // Replaces each occurrence of the run-dependent path, as NoFileOpens prints it twice. The loop
    // ends because the replacement does not contain the path.
    for (std::size_t at; (at = console.find(missing)) != std::string::npos;) {
      console.replace(at, missing.size(), "MISSING");
    }
    EXPECT_EQ(console, c.console);
    EXPECT_EQ(network.getEvents(), c.events);
    EXPECT_EQ(network.nodeIds.size(), c.nodes);
  }
}

// A delimiter ends an item, so nothing follows the one in "a,", while the one at the start of ",a"
// ends an empty item. Empty text gives no items, not one empty item.
TEST(Split, KeepsEmptyItemsButNoTrailingOne) {
  using Items = std::vector<std::string>;
  EXPECT_EQ(split("a,b,c", ','), (Items{"a", "b", "c"}));
  EXPECT_EQ(split("a,,b", ','), (Items{"a", "", "b"}));
  EXPECT_EQ(split("a,", ','), (Items{"a"}));
  EXPECT_EQ(split(",a", ','), (Items{"", "a"}));
  EXPECT_EQ(split("", ','), Items{});
}

// Successor search, one case per rule. The asked event e and the successors
// are written with node labels: "time:label1-label2".
struct SuccessorCase {
  const char* name;
  std::string lines;
  bool causal;
  int64_t time;  // of e
  std::string label1;
  std::string label2;
  int64_t delta_t;
  // In the order in which the search returns them; a different order fails the test.
  std::vector<std::string> expected;
};

// The documented example: e = (10, 1, 2).
const std::string kExample = "1\t2\t10\n2\t1\t12\n3\t1\t13\n2\t4\t14\n1\t5\t16\n";
// The second time is INT64_MAX and the first is 7 less, so adding a width of 100 to the first
// would overflow.
const std::string kExtremeTimes = "1\t2\t9223372036854775800\n1\t3\t9223372036854775807\n";

class Successors : public testing::TestWithParam<SuccessorCase> {
 protected:
  // The flag is global and outlives the test. Left on, it would apply the causal rule to later
  // tests that expect the plain one, such as SuccessorMemo.
  void TearDown() override { ONLY_CAUSAL_EVENTS = false; }
};

TEST_P(Successors, FollowTheWindowAndTheCausalRule) {
  const SuccessorCase& c = GetParam();
  ONLY_CAUSAL_EVENTS = c.causal;
  Loaded loaded = loadEventList(c.lines);
  TemporalNetwork& network = *loaded.network;
  // Turns the label-to-id map round, so that results can be written with labels and the cases need
  // not know which id a label received.
  std::map<int32_t, std::string> label;
  for (const auto& [text, id] : network.nodeIds) label[id] = text;
  // The asked event need not be in the file: two of the cases ask from time 0 and from INT64_MIN,
  // where no line has an event. Its nodes keep the order given in the case, without putting the
  // smaller first.
  const TEvent e{c.time, network.nodeIds.at(c.label1), network.nodeIds.at(c.label2)};
  std::vector<std::string> found;
  for (const TEvent& next : network.getNextEvents(e, c.delta_t)) {
    found.push_back(std::to_string(next.time) + ":" + label[next.node1] + "-" + label[next.node2]);
  }
  EXPECT_EQ(found, c.expected);
}

// The last three cases guard the sum of time and width. From 9223372036854775800 with width 100
// the window has to end at INT64_MAX, which still takes in the event there. From INT64_MIN with
// width INT64_MAX the sum is -1, so both events lie beyond the window.
INSTANTIATE_TEST_SUITE_P(
    Rules, Successors,
    testing::Values(
        // node1's list first, then node2's; 2-1 at 12 once, oriented from node1; 1-5 at 16 is past the window.
        SuccessorCase{"DocumentedExample", kExample, false, 10, "1", "2", 5, {"12:1-2", "13:1-3", "14:2-4"}},
        // 1 met 3 at 8, within 5 before 10: 1-3 at 13 is blocked; 1-2 at 8 blocks nothing (2 is e's other node).
        SuccessorCase{"CausalRuleBlocksRecentContactsButNotTheEventsOwnPair", "1\t3\t8\n1\t2\t8\n" + kExample,
                      true, 10, "1", "2", 5, {"12:1-2", "14:2-4"}},
        // The causal past is (t0 - d, t0]: a contact at t0 blocks, one at t0 - d does not.
        SuccessorCase{"CausalPastIncludesTheEventsTime", "1\t3\t10\n" + kExample, true, 10, "1", "2", 5,
                      {"12:1-2", "14:2-4"}},
        SuccessorCase{"CausalPastExcludesItsLowerBound", "1\t3\t5\n" + kExample, true, 10, "1", "2", 5,
                      {"12:1-2", "13:1-3", "14:2-4"}},
        // 2 met 3 at 9: that blocks 2-3 at 11 in the list of 2, not 1-3 at 13 in the list of 1.
        SuccessorCase{"BlockingWorksWithinOneListOnly", "2\t3\t9\n1\t2\t10\n2\t3\t11\n1\t3\t13\n", true, 10,
                      "1", "2", 5, {"13:1-3"}},
        // (t0, t0 + d]: the same time is out, exactly d later is in.
        SuccessorCase{"WindowOpenBelowClosedAbove", "1\t2\t10\n1\t3\t10\n1\t4\t15\n1\t5\t16\n", false, 10,
                      "1", "2", 5, {"15:1-4"}},
        SuccessorCase{"ZeroWidthHasNoSuccessors", "1\t2\t10\n1\t3\t11\n", false, 10, "1", "2", 0, {}},
        // Lists are read in file order: 1-3 at 30 ends the pass before 1-4 at 12.
        SuccessorCase{"UnorderedInputHidesPairsAfterALaterOne", "1\t2\t10\n1\t3\t30\n1\t4\t12\n2\t5\t12\n",
                      false, 10, "1", "2", 5, {"12:2-5"}},
        SuccessorCase{"DuplicateLinesGiveEqualSuccessors", "1\t2\t10\n2\t3\t11\n2\t3\t11\n", false, 10, "1", "2",
                      5, {"11:2-3", "11:2-3"}},
        SuccessorCase{"ExtremeTimesDoNotOverflowTheWindow", kExtremeTimes, false, 9223372036854775800, "1", "2", 100,
                      {"9223372036854775807:1-3"}},
        SuccessorCase{"WidestWindowTakesEverythingLater", kExtremeTimes, false, 0, "1", "2", INT64_MAX,
                      {"9223372036854775800:1-2", "9223372036854775807:1-3"}},
        SuccessorCase{"WidestWindowFromTheEarliestTimeEndsBeforeZero", kExtremeTimes, false, INT64_MIN, "1", "2",
                      INT64_MAX, {}}),
    [](const testing::TestParamInfo<SuccessorCase>& info) { return std::string(info.param.name); });

// Answers are remembered by event alone. A fresh search with width 100 would also find 1-5 at 16,
// yet the second call returns the answer for width 5 and the cache keeps one entry. Code that
// needs another width for the same event cannot get it from this network while that entry stands.
TEST(SuccessorMemo, AnswersRepeatedQuestionsWhateverTheWidth) {
  Loaded loaded = loadEventList(kExample);
  TemporalNetwork& network = *loaded.network;
  const TEvent e{10, network.nodeIds.at("1"), network.nodeIds.at("2")};
  const auto first = network.getNextEvents(e, 5);
  EXPECT_EQ(network.getNextEvents(e, 100), first);
  EXPECT_EQ(network.nextEventsCache.size(), 1u);
}

}  // namespace
