// Truncated input files: every prefix of a few small fixtures, as a cut-off
// download would leave them, loads without a crash and gives exactly what the
// readers define for it. Complete lines behave as in the whole file; the last,
// cut line is read as it stands: an event-list line that lost a delimiter is a
// format error, one that kept both keeps the leading digits of its time; a
// snapshot line that kept its delimiter gets the cut label as a node of its own;
// a cut orbit key or graphlet code is a key of its own that matches nothing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "counting/graphlet_count.h"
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

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Labels get ids 1, 2, ... in order of first appearance, node1 before node2.
struct ExpectedNetwork {
  std::map<std::string, int32_t> nodeIds;
  std::vector<TEvent> events;
  std::string console;

  void add(const std::string& label1, const std::string& label2, int64_t time) {
    const int32_t a = idOf(label1);
    const int32_t b = idOf(label2);
    if (a == b) {
      console += "self loop is found. node-" + label1 + "\n";
      return;
    }
    events.push_back(TEvent{time, std::min(a, b), std::max(a, b)});
  }
  void summary() {
    console += "Network initialized: " + std::to_string(nodeIds.size()) + " nodes and " +
               std::to_string(events.size()) + " events\n";
  }
  int32_t idOf(const std::string& label) {
    return nodeIds.emplace(label, static_cast<int32_t>(nodeIds.size()) + 1).first->second;
  }
};

void expectNetwork(TemporalNetwork& network, const std::string& console, ExpectedNetwork expected) {
  EXPECT_EQ(console, expected.console);
  EXPECT_EQ(network.nodeIds.size(), expected.nodeIds.size());
  EXPECT_TRUE(std::equal(network.nodeIds.begin(), network.nodeIds.end(), expected.nodeIds.begin(),
                         expected.nodeIds.end()));
  std::vector<TEvent> events = network.getEvents();
  EXPECT_TRUE(std::is_sorted(events.begin(), events.end(), sort_events_pred{}));
  std::sort(events.begin(), events.end());
  std::sort(expected.events.begin(), expected.events.end());
  EXPECT_EQ(events, expected.events);
}

// An event-list line of the fixture as the loader reads it when whole.
struct EventLine {
  std::string label1;
  std::string label2;
  std::string timeField;  // what follows the second tab
};

TEST(Truncation, EveryPrefixOfAnEventList) {
  const std::vector<EventLine> lines = {
      {"alice", "bob", "10"},
      {"bob", "carol", "12\r"},
      {"carol", "carol", "13"},
      {"dave", "alice", "-15.5"},
  };
  std::string content;
  for (const EventLine& line : lines) content += line.label1 + "\t" + line.label2 + "\t" + line.timeField + "\n";
  ASSERT_EQ(content, "alice\tbob\t10\nbob\tcarol\t12\r\ncarol\tcarol\t13\ndave\talice\t-15.5\n");

  const ScratchDir dir;
  for (std::size_t length = 0; length <= content.size(); ++length) {
    const std::string prefix = content.substr(0, length);
    SCOPED_TRACE("prefix of " + std::to_string(length) + " bytes");
    const std::string path = dir.write("events.txt", prefix);

    const std::size_t complete = static_cast<std::size_t>(std::count(prefix.begin(), prefix.end(), '\n'));
    const std::string cut = prefix.substr(prefix.rfind('\n') == std::string::npos ? 0 : prefix.rfind('\n') + 1);
    ExpectedNetwork expected;
    expected.console = "Initializing temporal network...";
    for (std::size_t i = 0; i < complete; ++i) {
      expected.add(lines[i].label1, lines[i].label2, std::strtoll(lines[i].timeField.c_str(), nullptr, 10));
    }
    const auto tabs = std::count(cut.begin(), cut.end(), '\t');
    if (!cut.empty() && tabs != 2) {
      expected.console += "ERROR: Incorrect file format\n";
    } else {
      if (!cut.empty()) {
        // Both tabs survived, so both labels are whole; the time keeps its leading digits.
        const std::string timeText = cut.substr(cut.rfind('\t') + 1);
        expected.add(lines[complete].label1, lines[complete].label2, std::strtoll(timeText.c_str(), nullptr, 10));
      }
      expected.summary();
    }

    TemporalNetwork* loaded = nullptr;
    const std::string console = stdoutOf([&] { loaded = new TemporalNetwork(false, path, "\t"); });
    const std::unique_ptr<TemporalNetwork> network(loaded);
    EXPECT_EQ(network->loadReportedError(), !cut.empty() && tabs != 2);
    expectNetwork(*network, console, expected);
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

    ExpectedNetwork expected;
    expected.console = "Initializing network from 3 snapshots...\n";
    expected.add("alice", "bob", 0);
    expected.add("bob", "carol", 0);
    bool formatError = false;
    for (std::string line : linesOf(prefix)) {
      // Exactly one tab: the second label is the rest of the line, cut or not,
      // without the carriage return of a CR LF line end.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const std::size_t tab = line.find('\t');
      if (tab == std::string::npos) {
        formatError = true;
        break;
      }
      expected.add(line.substr(0, tab), line.substr(tab + 1), 1);
    }
    if (formatError) {
      expected.console += "ERROR: Incorrect file format\n";
    } else {
      // An empty middle file is still a snapshot: the last file is time 2.
      expected.add("carol", "gina", 2);
      expected.summary();
    }

    TemporalNetwork* loaded = nullptr;
    const std::string console = stdoutOf([&] { loaded = new TemporalNetwork(false, names, "\t"); });
    const std::unique_ptr<TemporalNetwork> network(loaded);
    EXPECT_EQ(network->loadReportedError(), formatError);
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

    // Tokens of the prefix: the last one may be cut, and a cut token reads its digits.
    std::vector<int64_t> tokens;
    std::istringstream in(prefix);
    std::string token;
    while (in >> token) tokens.push_back(std::strtoll(token.c_str(), nullptr, 10));
    std::map<int32_t, std::vector<std::pair<int64_t, int32_t>>> expected;
    for (std::size_t i = 0; i + 3 <= tokens.size(); i += 3) {
      expected[static_cast<int32_t>(tokens[i + 1])].emplace_back(tokens[i], static_cast<int32_t>(tokens[i + 2]));
    }
    if (length == content.size()) {
      // Each event stored once, under its first node.
      ASSERT_EQ(expected, (std::map<int32_t, std::vector<std::pair<int64_t, int32_t>>>{
                              {1, {{10, 2}}}, {2, {{12, 3}}}, {3, {{15, 1}}}}));
    }

    lite::TemporalNetwork* loaded = nullptr;
    const std::string console = stdoutOf([&] { loaded = new lite::TemporalNetwork(path); });
    const std::unique_ptr<lite::TemporalNetwork> network(loaded);
    EXPECT_EQ(console, "");
    EXPECT_EQ(network->adjacency, expected);
  }
}

// The orbit counts of the network a-b at 1, b-c at 2 with k_max 2, n_max 3 and
// delta_t 5, by hand: graphlets "12" (twice: a-b, b-c) and "1223" (a-b then
// b-c; a is 1, b is 2, c is 3).
const std::map<std::string, std::map<std::string, int>> kOrbitCounts = {
    {"a", {{"12_1", 1}, {"1223_1", 1}}},
    {"b", {{"12_1", 2}, {"1223_2", 1}}},
    {"c", {{"12_1", 1}, {"1223_3", 1}}},
};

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

    // Every line with a key is a column; the key is the text before the first
    // tab, without trailing blanks or carriage returns.
    std::vector<std::string> columns;
    for (std::string line : linesOf(prefix)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      std::string key = line.substr(0, line.find('\t'));
      while (!key.empty() && (key.back() == ' ' || key.back() == '\r')) key.pop_back();
      columns.push_back(key);
    }
    std::string gdv;
    std::size_t mismatches = 0;
    for (const auto& [label, counts] : kOrbitCounts) {
      gdv += label + " ";
      for (std::size_t j = 0; j < columns.size(); ++j) {
        auto found = counts.find(columns[j]);
        if (j > 0) gdv += ' ';
        gdv += std::to_string(found == counts.end() ? 0 : found->second);
      }
      gdv += "\n";
      for (const auto& [key, count] : counts) {
        if (std::find(columns.begin(), columns.end(), key) == columns.end()) ++mismatches;
      }
    }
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
    std::map<std::string, std::string> countOf;
    for (const std::string& line : linesOf(countsText)) {
      std::istringstream fields(line);
      std::string code;
      std::string count;
      fields >> code >> count;
      countOf[code] = count;
    }
    std::string out;
    for (std::string entry : linesOf(listText)) {
      entry.erase(entry.find_last_not_of(" \r\t") + 1);
      auto found = countOf.find(entry);
      out += (found == countOf.end() ? "0" : found->second) + "\n";
    }
    return out;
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
