// Truncated input files: every prefix of a few small fixtures, as a cut-off
// download would leave them, loads without a crash and gives exactly what the
// readers define for it. Complete lines behave as in the whole file; the last,
// cut line is read as it stands: an event-list line that lost a delimiter is a
// format error, one that kept both keeps the leading digits of its time; a
// snapshot line that kept its delimiter gets the cut label as a node of its own;
// a cut orbit key or graphlet code is a key of its own that matches nothing.
//
// The expected results come from the independent models of fuzz/reference_model.h;
// each fixture's whole form is also checked against values worked out by hand.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "counting/graphlet_count.h"
#include "fuzz/reference_model.h"
#include "network/lite_temporal_network.h"
#include "network/temporal_network.h"
#include "output/vector_file.h"
#include "tests/test_support.h"

namespace {

using testing_support::readFile;
using testing_support::ScratchDir;

// What a block writes to std::cout.
template <typename Block>
std::string stdoutOf(Block block) {
  std::ostringstream text;
  std::streambuf* saved = std::cout.rdbuf(text.rdbuf());
  block();
  std::cout.rdbuf(saved);
  return text.str();
}

// Sends standard error to /dev/null while it lives (the count's progress line).
class QuietStderr {
 public:
  QuietStderr() : saved_(::dup(2)) {
    std::fflush(stderr);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::close(null);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
  }

 private:
  int saved_;
};

// The loaded network is the model's: console text, partial flag, labels, lists
// and the time-ordered event list.
void expectNetwork(TemporalNetwork& network, const std::string& console, const reference::Network& expected) {
  EXPECT_EQ(console, expected.console);
  EXPECT_EQ(network.loadReportedError(), expected.partial);
  EXPECT_TRUE(std::equal(network.nodeIds.begin(), network.nodeIds.end(), expected.nodeIds.begin(),
                         expected.nodeIds.end()));
  EXPECT_EQ(network.adjacency, expected.adjacency);
  std::vector<TEvent> events = network.getEvents();
  EXPECT_TRUE(std::is_sorted(events.begin(), events.end(), sort_events_pred{}));
  std::vector<TEvent> expectedEvents = reference::eventsOf(expected);
  std::sort(events.begin(), events.end(), reference::tripleLess);
  std::sort(expectedEvents.begin(), expectedEvents.end(), reference::tripleLess);
  EXPECT_EQ(events, expectedEvents);
}

TEST(Truncation, EveryPrefixOfAnEventList) {
  const std::string content = "alice\tbob\t10\nbob\tcarol\t12\r\ncarol\tcarol\t13\ndave\talice\t-15.5\n";
  const ScratchDir dir;
  for (std::size_t length = 0; length <= content.size(); ++length) {
    const std::string prefix = content.substr(0, length);
    SCOPED_TRACE("prefix of " + std::to_string(length) + " bytes");
    const std::string path = dir.write("events.txt", prefix);
    TemporalNetwork* loaded = nullptr;
    const std::string console = stdoutOf([&] { loaded = new TemporalNetwork(false, path, "\t"); });
    const std::unique_ptr<TemporalNetwork> network(loaded);
    expectNetwork(*network, console, reference::loadEventList(prefix, "\t", false));
  }
}

TEST(Truncation, CutEventLinesAsWorkedOutByHand) {
  // A line cut in its time keeps the leading digits; one cut before its second tab is a format error.
  struct Cut {
    std::string content;
    std::string console;
    std::vector<TEvent> events;
  };
  const std::vector<Cut> cuts = {
      {"alice\tbob\t1", "Initializing temporal network...Network initialized: 2 nodes and 1 events\n", {{1, 1, 2}}},
      {"alice\tbob\t", "Initializing temporal network...Network initialized: 2 nodes and 1 events\n", {{0, 1, 2}}},
      {"alice\tbob\t10\nbob\tca", "Initializing temporal network...ERROR: Incorrect file format\n", {{10, 1, 2}}},
  };
  const ScratchDir dir;
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.content);
    const reference::Network model = reference::loadEventList(cut.content, "\t", false);
    EXPECT_EQ(model.console, cut.console);
    EXPECT_EQ(reference::eventsOf(model), cut.events);
    const std::string path = dir.write("events.txt", cut.content);
    TemporalNetwork* loaded = nullptr;
    const std::string console = stdoutOf([&] { loaded = new TemporalNetwork(false, path, "\t"); });
    const std::unique_ptr<TemporalNetwork> network(loaded);
    expectNetwork(*network, console, model);
  }
}

TEST(Truncation, WholeEventListAsDocumented) {
  // The whole fixture, checked by hand: ids alice 1, bob 2, carol 3, dave 4;
  // "12\r" reads 12, "-15.5" reads -15, the self loop adds no event.
  const ScratchDir dir;
  const std::string path =
      dir.write("events.txt", "alice\tbob\t10\nbob\tcarol\t12\r\ncarol\tcarol\t13\ndave\talice\t-15.5\n");
  TemporalNetwork* loaded = nullptr;
  const std::string console = stdoutOf([&] { loaded = new TemporalNetwork(false, path, "\t"); });
  const std::unique_ptr<TemporalNetwork> network(loaded);
  EXPECT_EQ(console,
            "Initializing temporal network...self loop is found. node-carol\n"
            "Network initialized: 4 nodes and 3 events\n");
  EXPECT_EQ(network->getEvents(), (std::vector<TEvent>{{-15, 1, 4}, {10, 1, 2}, {12, 2, 3}}));
}

TEST(Truncation, EveryPrefixOfASnapshotFileInASeries) {
  // The middle file of three is cut. Its lines: "carol\tdave\r" (read as carol, dave), "erin\terin",
  // "dave\tfrank".
  const std::string first = "alice\tbob\nbob\tcarol\n";
  const std::string middle = "carol\tdave\r\nerin\terin\ndave\tfrank\n";
  const std::string last = "carol\tgina\n";
  const ScratchDir dir;
  const std::vector<std::string> names = {dir.write("s0", first), dir.file("s1"), dir.write("s2", last)};

  for (std::size_t length = 0; length <= middle.size(); ++length) {
    const std::string prefix = middle.substr(0, length);
    SCOPED_TRACE("middle file cut to " + std::to_string(length) + " bytes");
    dir.write("s1", prefix);

    const reference::Network expected =
        reference::loadSeries({{names[0], first}, {names[1], prefix}, {names[2], last}}, "\t", false);
    if (length == middle.size()) {
      // The whole series, by hand: "dave\r" loses its carriage return and is dave; the
      // self loop erin-erin adds none.
      ASSERT_EQ(expected.console,
                "Initializing network from 3 snapshots...\nself loop is found. node-erin\n"
                "Network initialized: 7 nodes and 5 events\n");
    }

    TemporalNetwork* loaded = nullptr;
    const std::string console = stdoutOf([&] { loaded = new TemporalNetwork(false, names, "\t"); });
    const std::unique_ptr<TemporalNetwork> network(loaded);
    expectNetwork(*network, console, expected);
  }
}

TEST(Truncation, EveryPrefixOfALiteEventList) {
  // The reduced program reads tokens across lines: "10 1 2", "12 2 3", "15 3 1".
  const std::string content = "10 1\n2 12\n2 3\n15 3 1\n";
  const ScratchDir dir;
  for (std::size_t length = 0; length <= content.size(); ++length) {
    const std::string prefix = content.substr(0, length);
    SCOPED_TRACE("prefix '" + prefix + "'");
    const std::string path = dir.write("lite.txt", prefix);

    // The last token may be cut; a cut token reads its digits.
    const reference::LiteNetwork model = reference::loadLiteEventList(prefix);
    const reference::Adjacency& expected = model.adjacency;
    if (length == content.size()) {
      // Each event stored once, under its first node.
      ASSERT_EQ(expected, (std::map<int32_t, std::vector<std::pair<int64_t, int32_t>>>{
                              {1, {{10, 2}}}, {2, {{12, 3}}}, {3, {{15, 1}}}}));
    }

    lite::TemporalNetwork* loaded = nullptr;
    const std::string console = stdoutOf([&] { loaded = new lite::TemporalNetwork(path); });
    const std::unique_ptr<lite::TemporalNetwork> network(loaded);
    EXPECT_EQ(console, model.console);
    EXPECT_EQ(console, "");
    EXPECT_EQ(network->loadReportedError(), model.partial);
    EXPECT_EQ(network->adjacency, expected);
  }
}

// The orbit counts of the network a-b at 1, b-c at 2 (ids a 1, b 2, c 3) with
// k_max 2, n_max 3 and delta_t 5, by hand: graphlets "12" (twice: a-b, b-c)
// and "1223" (a-b then b-c; a is 1, b is 2, c is 3).
const std::map<std::pair<int32_t, std::string>, int64_t> kOrbitCounts = {
    {{1, "12_1"}, 1}, {{1, "1223_1"}, 1}, {{2, "12_1"}, 2}, {{2, "1223_2"}, 1}, {{3, "12_1"}, 1}, {{3, "1223_3"}, 1},
};
const std::map<int32_t, std::string> kLabelOf = {{1, "a"}, {2, "b"}, {3, "c"}};

TEST(Truncation, EveryPrefixOfAnOrbitList) {
  const std::string list = "1223_3\tx\n12_1\n\n1223_1\r\n1223_2";
  const ScratchDir dir;
  const std::string networkPath = dir.write("net.txt", "a\tb\t1\nb\tc\t2\n");
  const std::string listPath = dir.file("orbits.txt");
  const std::string countsPath = dir.file("counts.txt");
  const std::string gdvPath = dir.file("gdv.txt");

  for (std::size_t length = 0; length <= list.size(); ++length) {
    const std::string prefix = list.substr(0, length);
    SCOPED_TRACE("orbit list '" + prefix + "'");
    dir.write("orbits.txt", prefix);

    const reference::GdvFile expected = reference::gdvFile(kOrbitCounts, kLabelOf, prefix);
    const std::string& gdv = expected.text;
    const std::size_t mismatches = expected.mismatches;
    if (length == list.size()) {
      // The whole list, by hand: "1223_1\r" loses its carriage return and matches.
      ASSERT_EQ(gdv, "a 0 1 1 0\nb 0 2 0 1\nc 1 1 0 0\n");
      ASSERT_EQ(mismatches, 0u);
    }

    std::string console;
    {
      TemporalNetwork* loaded = nullptr;
      stdoutOf([&] { loaded = new TemporalNetwork(false, networkPath, "\t"); });
      const std::unique_ptr<TemporalNetwork> network(loaded);
      std::ofstream countsOut(countsPath);
      std::ofstream gdvOut(gdvPath);
      const QuietStderr quiet;
      console = stdoutOf([&] { graphletCount(network.get(), 3, 2, 5, &countsOut, &gdvOut, 1, listPath); });
    }
    EXPECT_EQ(readFile(countsPath), "12\t2\n1223\t1\n");
    EXPECT_EQ(readFile(gdvPath), gdv);
    std::size_t printed = 0;
    for (std::size_t at = console.find("the input k_max and n_max do not match the orbit file\n");
         at != std::string::npos; at = console.find("the input k_max and n_max do not match the orbit file\n", at + 1)) {
      ++printed;
    }
    EXPECT_EQ(printed, mismatches);
  }
}

TEST(Truncation, EveryPrefixOfAGraphletListAndOfACountsFile) {
  const std::string list = "1223\n12 \r\n\n1213\t\n 12\n12";
  const std::string counts = "12\t25\n1223\t1\n";
  const ScratchDir dir;
  const std::string listPath = dir.file("list.txt");
  const std::string countsPath = dir.file("counts.txt");
  const std::string vectorPath = dir.file("vector.txt");

  // Entries lose trailing blanks, tabs and carriage returns; counts are copied as text.
  auto expectedVector = [](const std::string& listText, const std::string& countsText) {
    return reference::vectorFile(listText, countsText);
  };
  // The whole pair, by hand: 1223 -> 1, "12 \r" -> 25, "" -> 0, "1213\t" -> 0, " 12" -> 0, 12 -> 25.
  ASSERT_EQ(expectedVector(list, counts), "1\n25\n0\n0\n0\n25\n");

  struct Case {
    std::string listText;
    std::string countsText;
  };
  std::vector<Case> cases;
  for (std::size_t length = 0; length <= list.size(); ++length) cases.push_back({list.substr(0, length), counts});
  for (std::size_t length = 0; length <= counts.size(); ++length) cases.push_back({list, counts.substr(0, length)});
  for (const Case& c : cases) {
    SCOPED_TRACE("list '" + c.listText + "', counts '" + c.countsText + "'");
    dir.write("list.txt", c.listText);
    dir.write("counts.txt", c.countsText);
    bool written = false;
    const std::string console =
        stdoutOf([&] { written = generate_vector_file(listPath, vectorPath, countsPath); });
    EXPECT_TRUE(written);
    EXPECT_EQ(console, "Generating output in vector form...\n");
    EXPECT_EQ(readFile(vectorPath), expectedVector(c.listText, c.countsText));
  }
}

}  // namespace
