#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "api/evtmotif.h"
#include "catalog/graphlet_catalog.h"
#include "encoding/graphlet_code_parse.h"
#include "encoding/graphlet_encoding.h"
#include "network/temporal_network.h"
#include "tests/test_support.h"

namespace {

using testing_support::ProgramRun;
using testing_support::ScratchDir;

std::vector<std::string> codesOf(const GraphletCatalog& catalog) {
  std::vector<std::string> codes;
  for (const CatalogGraphlet& graphlet : catalog.graphlets) codes.push_back(graphlet.code);
  return codes;
}

std::set<std::string> codeSet(const GraphletCatalog& catalog) {
  const std::vector<std::string> codes = codesOf(catalog);
  return {codes.begin(), codes.end()};
}

std::set<std::string> orbitKeySet(const GraphletCatalog& catalog) {
  std::set<std::string> keys;
  for (const CatalogGraphlet& graphlet : catalog.graphlets) {
    for (int32_t position = 1; position <= catalogOrbitsOf(graphlet); ++position) {
      keys.insert(catalogOrbitKey(graphlet, position));
    }
  }
  return keys;
}

GraphletCatalog buildComplete(int32_t k_max, int32_t n_max) {
  GraphletCatalog catalog = buildGraphletCatalog(k_max, n_max);
  EXPECT_EQ(catalog.status, CatalogStatus::kComplete) << "k_max " << k_max << " n_max " << n_max;
  return catalog;
}

// Sets the causal flag for the networks built while it lives.
class CausalSetting {
 public:
  explicit CausalSetting(bool causal) { ONLY_CAUSAL_EVENTS = causal; }
  ~CausalSetting() { ONLY_CAUSAL_EVENTS = false; }
  CausalSetting(const CausalSetting&) = delete;
  CausalSetting& operator=(const CausalSetting&) = delete;
};

// Loads an event-list file (the loader's console lines are swallowed) and
// counts it with the fast engine, orbits included.
evtmotif::CountResult countFile(const std::string& path, int32_t k_max, int32_t n_max, int64_t delta_t,
                                bool directed = false) {
  testing::internal::CaptureStdout();
  TemporalNetwork network(directed, path, "\t");
  evtmotif::CountResult tables = evtmotif::count(
      network, {.k_max = k_max, .n_max = n_max, .delta_t = delta_t, .causal = ONLY_CAUSAL_EVENTS, .orbits = true});
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(tables.status, evtmotif::CountStatus::kComplete) << path;
  return tables;
}

struct Pair {
  int32_t node1;
  int32_t node2;
};

// A network holding exactly `sequence`, one event per time stamp, so that
// with delta_t 1 each event's only successors are at the next time stamp.
std::string sequenceNetwork(const std::vector<Pair>& sequence) {
  std::string text;
  int64_t time = 1;
  for (const Pair& event : sequence) {
    text += std::to_string(event.node1) + "\t" + std::to_string(event.node2) + "\t" + std::to_string(time++) + "\n";
  }
  return text;
}

// Every sequence that counting can grow under the limits, with node ids
// 1, 2, ... by first appearance; a successor is oriented with the node it
// shares with the event before it first.
void bruteForce(const encoding_nodeCodes& graphlet, Pair last, int32_t events, int32_t nodes,
                int32_t k_max, int32_t n_max, std::set<std::tuple<int32_t, std::string, int32_t>>& found) {
  found.insert({events, graphlet.encoding, nodes});
  if (events >= k_max) return;
  for (const int32_t touched : {last.node1, last.node2}) {
    const int32_t candidates = nodes < n_max ? nodes + 1 : nodes;
    for (int32_t other = 1; other <= candidates; ++other) {
      if (other == touched) continue;
      const encoding_nodeCodes extended = encodeGraphletFromPrefix(graphlet, TEvent{events, touched, other});
      bruteForce(extended, Pair{touched, other}, events + 1, std::max(nodes, other), k_max, n_max, found);
    }
  }
}

struct HandCase {
  int32_t k_max;
  int32_t n_max;
  std::vector<std::string> codes;
};

const std::vector<HandCase> kHandCases = {
    {1, 2, {"12"}},
    {1, 3, {"12"}},
    {2, 2, {"12", "1212"}},
    {2, 3, {"12", "1212", "1223"}},
    {3, 1, {"12", "1212", "121212"}},
    {3, 2, {"12", "1212", "121212"}},
    {3, 3, {"12", "1212", "1223", "121212", "121223", "122312", "122313", "122323"}},
};

TEST(GraphletCatalogTest, SmallLimitsGiveTheHandDerivedLists) {
  for (const HandCase& hand : kHandCases) {
    EXPECT_EQ(codesOf(buildComplete(hand.k_max, hand.n_max)), hand.codes)
        << "k_max " << hand.k_max << " n_max " << hand.n_max;
  }
}

// The merged enumeration against every sequence grown one by one: the same
// codes with the same event and node counts, ordered by events, then bytes.
TEST(GraphletCatalogTest, MergedStatesGiveTheCodesOfEverySequence) {
  for (int32_t k_max = 1; k_max <= 6; ++k_max) {
    for (int32_t n_max = 1; n_max <= 6; ++n_max) {
      std::set<std::tuple<int32_t, std::string, int32_t>> found;
      const encoding_nodeCodes root = encodeGraphletFromPrefix(encoding_nodeCodes{}, TEvent{0, 1, 2});
      bruteForce(root, Pair{1, 2}, 1, 2, k_max, n_max, found);
      std::vector<std::tuple<int32_t, std::string, int32_t>> catalogued;
      for (const CatalogGraphlet& graphlet : buildComplete(k_max, n_max).graphlets) {
        catalogued.emplace_back(graphlet.events, graphlet.code, graphlet.nodes);
      }
      EXPECT_EQ(catalogued, std::vector(found.begin(), found.end())) << "k_max " << k_max << " n_max " << n_max;
    }
  }
}

// The sizes follow from the number of extensions of a graphlet of m nodes:
// 2m - 3 between its nodes, and two that add a node (one when m is 2).
TEST(GraphletCatalogTest, SizesFollowTheExtensionCounts) {
  for (const auto& [k_max, n_max] : std::vector<std::pair<int32_t, int32_t>>{{7, 5}, {8, 4}, {8, 9}, {9, 10}}) {
    std::vector<std::size_t> byNodes(static_cast<std::size_t>(n_max) + 2, 0);
    byNodes[2] = 1;
    std::size_t codes = 1;
    std::size_t orbits = 1;
    for (int32_t events = 2; events <= k_max; ++events) {
      std::vector<std::size_t> grown(byNodes.size(), 0);
      for (std::size_t m = 2; m <= static_cast<std::size_t>(n_max); ++m) {
        grown[m] += byNodes[m] * (2 * m - 3);
        if (m < static_cast<std::size_t>(n_max)) grown[m + 1] += byNodes[m] * (m == 2 ? 1 : 2);
      }
      byNodes = grown;
      for (std::size_t m = 2; m < byNodes.size(); ++m) {
        codes += byNodes[m];
        orbits += byNodes[m] * (m == 2 ? 1 : m);
      }
    }
    const GraphletCatalog catalog = buildComplete(k_max, n_max);
    EXPECT_EQ(catalog.graphlets.size(), codes) << "k_max " << k_max << " n_max " << n_max;
    EXPECT_EQ(catalogOrbitCount(catalog.graphlets), orbits) << "k_max " << k_max << " n_max " << n_max;
  }
}

// A catalog is refused exactly when it passes a limit, both where the sizes
// are known beforehand (up to nine nodes) and where only building finds out
// (the two-digit codes of ten nodes).
TEST(GraphletCatalogTest, RefusesExactlyPastItsLimits) {
  for (const auto& [k_max, n_max] : std::vector<std::pair<int32_t, int32_t>>{{6, 5}, {40, 2}, {9, 10}}) {
    const GraphletCatalog full = buildComplete(k_max, n_max);
    std::size_t bytes = 0;
    for (const CatalogGraphlet& graphlet : full.graphlets) bytes += graphlet.code.size();

    const CatalogLimits exact{full.graphlets.size(), bytes};
    EXPECT_EQ(buildGraphletCatalog(k_max, n_max, exact).graphlets.size(), full.graphlets.size());

    const GraphletCatalog fewerCodes = buildGraphletCatalog(k_max, n_max, CatalogLimits{full.graphlets.size() - 1, bytes});
    EXPECT_EQ(fewerCodes.status, CatalogStatus::kTooManyCodes) << "k_max " << k_max << " n_max " << n_max;
    EXPECT_TRUE(fewerCodes.graphlets.empty());

    const GraphletCatalog fewerBytes = buildGraphletCatalog(k_max, n_max, CatalogLimits{full.graphlets.size(), bytes - 1});
    EXPECT_EQ(fewerBytes.status, CatalogStatus::kTooManyBytes) << "k_max " << k_max << " n_max " << n_max;
    EXPECT_TRUE(fewerBytes.graphlets.empty());
  }
  EXPECT_EQ(buildGraphletCatalog(10, 11).status, CatalogStatus::kTooManyCodes);
  EXPECT_EQ(buildGraphletCatalog(100000, 2).status, CatalogStatus::kTooManyBytes);
}

// The guided search agrees with the whole catalog on its codes and on every
// code one event longer that the catalog does not hold.
TEST(GraphletCatalogTest, MembershipAgreesWithTheCatalog) {
  const int32_t k_max = 5;
  const int32_t n_max = 4;
  const GraphletCatalog catalog = buildComplete(k_max, n_max);
  const std::set<std::string> codes = codeSet(catalog);
  for (const CatalogGraphlet& graphlet : catalog.graphlets) {
    EXPECT_TRUE(isCatalogCode(graphlet.code, k_max, n_max)) << graphlet.code;
    for (int low = 1; low <= 9; ++low) {
      for (int high = low; high <= 9; ++high) {
        const std::string longer = graphlet.code + std::to_string(low) + std::to_string(high);
        EXPECT_EQ(isCatalogCode(longer, k_max, n_max), codes.count(longer) == 1) << longer;
      }
    }
  }
  for (const char* code : {"", "1", "21", "1213", "1221", "121", "1223", "12231"}) {
    EXPECT_FALSE(isCatalogCode(code, 2, 2)) << code;
  }
  EXPECT_TRUE(isCatalogCode("1223", 2, 3));
  EXPECT_FALSE(isCatalogCode("122334", 3, 3));
  EXPECT_FALSE(isCatalogCode("121212", 2, 5));
}

struct CountCase {
  int32_t k_max;
  int32_t n_max;
  int64_t delta_t;
  testing_support::GeneratorSettings generator;
};

// Whatever counting finds in random networks, with and without the causal
// rule, the catalog lists: every code and every orbit key.
TEST(GraphletCatalogTest, HoldsEveryCodeAndOrbitThatCountingFinds) {
  std::vector<CountCase> cases;
  cases.push_back({3, 3, 5, {}});
  cases.push_back({4, 3, 4, {}});
  cases.push_back({5, 4, 6, {}});
  cases.push_back({6, 5, 3, {}});
  cases.push_back({6, 2, 5, {}});
  cases[1].generator.nodes = 4;
  cases[2].generator.events = 80;
  cases[3].generator.nodes = 12;
  cases[3].generator.events = 120;
  cases[3].generator.burstProbability = 0.6;
  cases[4].generator.nodes = 3;
  const ScratchDir dir;
  std::mt19937_64 random(20240611);
  for (const CountCase& c : cases) {
    const GraphletCatalog catalog = buildComplete(c.k_max, c.n_max);
    const std::set<std::string> codes = codeSet(catalog);
    const std::set<std::string> orbitKeys = orbitKeySet(catalog);
    std::set<std::string> seen;
    for (int seed = 0; seed < 30; ++seed) {
      const std::string path = dir.write("net.txt", eventListText(generateEvents(random, c.generator)));
      for (const bool causal : {false, true}) {
        const CausalSetting setting(causal);
        const evtmotif::CountResult tables = countFile(path, c.k_max, c.n_max, c.delta_t);
        for (const auto& [code, count] : tables.graphletCounts) {
          EXPECT_EQ(codes.count(code), 1u) << code << " k_max " << c.k_max << " n_max " << c.n_max;
          seen.insert(code);
        }
        for (const std::string& key : tables.orbitKeys) {
          EXPECT_EQ(orbitKeys.count(key), 1u) << key << " k_max " << c.k_max << " n_max " << c.n_max;
        }
      }
    }
    // The networks are rich enough to reach a good part of the catalog, so
    // the checks above are not vacuous.
    EXPECT_GE(seen.size() * 3, codes.size()) << "k_max " << c.k_max << " n_max " << c.n_max;
  }
}

// The events of a code of at most nine nodes, with the node codes as node ids.
std::vector<Pair> eventsOfCode(const std::string& code) {
  std::vector<Pair> events;
  for (std::size_t i = 0; i + 1 < code.size(); i += 2) events.push_back(Pair{code[i] - '0', code[i + 1] - '0'});
  return events;
}

// Every code of the catalog is counted in a network made of just its events,
// with all its orbit keys, and that network gives no code outside the catalog.
TEST(GraphletCatalogTest, EveryCodeIsCountedInANetworkBuiltFromIt) {
  const ScratchDir dir;
  for (const auto& [k_max, n_max] : std::vector<std::pair<int32_t, int32_t>>{{3, 3}, {5, 5}, {6, 4}}) {
    const GraphletCatalog catalog = buildComplete(k_max, n_max);
    const std::set<std::string> codes = codeSet(catalog);
    for (const CatalogGraphlet& graphlet : catalog.graphlets) {
      const std::string path = dir.write("net.txt", sequenceNetwork(eventsOfCode(graphlet.code)));
      const evtmotif::CountResult tables = countFile(path, k_max, n_max, 1);
      bool counted = false;
      for (const auto& [code, count] : tables.graphletCounts) {
        counted |= code == graphlet.code;
        EXPECT_EQ(codes.count(code), 1u) << code;
      }
      EXPECT_TRUE(counted) << graphlet.code << " k_max " << k_max << " n_max " << n_max;
      const std::set<std::string> keys(tables.orbitKeys.begin(), tables.orbitKeys.end());
      for (int32_t position = 1; position <= catalogOrbitsOf(graphlet); ++position) {
        EXPECT_EQ(keys.count(catalogOrbitKey(graphlet, position)), 1u) << catalogOrbitKey(graphlet, position);
      }
    }
  }
}

// The directed catalog: each directed code's network (its events as written,
// source first) counts it with its orbit keys and no code outside the
// catalog; its codes folded to undirected ones are the undirected catalog.
TEST(GraphletCatalogTest, DirectedCodesAreCountedAndFoldToTheUndirectedCatalog) {
  const ScratchDir dir;
  const std::vector<std::string> directed23 = {"12", "1212", "1213", "1221", "1223", "1231", "1232"};
  EXPECT_EQ(codesOf(buildGraphletCatalog(2, 3, {}, true)), directed23);
  for (const auto& [k_max, n_max] : std::vector<std::pair<int32_t, int32_t>>{{3, 3}, {4, 4}, {5, 3}}) {
    const GraphletCatalog catalog = buildGraphletCatalog(k_max, n_max, {}, true);
    ASSERT_EQ(catalog.status, CatalogStatus::kComplete);
    const std::set<std::string> codes = codeSet(catalog);
    std::set<std::string> folded;
    for (const CatalogGraphlet& graphlet : catalog.graphlets) {
      EXPECT_TRUE(isCatalogCode(graphlet.code, k_max, n_max, true)) << graphlet.code;
      folded.insert(undirectedCodeOf(graphlet.code).value_or("not a code"));
      const std::string path = dir.write("net.txt", sequenceNetwork(eventsOfCode(graphlet.code)));
      const evtmotif::CountResult tables = countFile(path, k_max, n_max, 1, true);
      bool counted = false;
      for (const auto& [code, count] : tables.graphletCounts) {
        counted |= code == graphlet.code;
        EXPECT_EQ(codes.count(code), 1u) << code;
      }
      EXPECT_TRUE(counted) << graphlet.code;
      const std::set<std::string> keys(tables.orbitKeys.begin(), tables.orbitKeys.end());
      EXPECT_EQ(catalogOrbitsOf(graphlet), graphlet.nodes);
      for (int32_t position = 1; position <= catalogOrbitsOf(graphlet); ++position) {
        EXPECT_EQ(keys.count(catalogOrbitKey(graphlet, position)), 1u) << catalogOrbitKey(graphlet, position);
      }
    }
    EXPECT_EQ(folded, codeSet(buildComplete(k_max, n_max)));
    EXPECT_FALSE(isCatalogCode("1221", k_max, n_max)) << "an undirected catalog has no reply";
  }
}

// Limits whose catalog is too large to build whole: walks that add a node at
// most steps reach eleven nodes and two-digit node codes. Each walk's code is
// counted in its own network, and every code found there is a catalog code.
TEST(GraphletCatalogTest, TwoDigitNodeCodesAreCatalogCodes) {
  const int32_t k_max = 10;
  const int32_t n_max = 11;
  const ScratchDir dir;
  std::mt19937_64 random(7);
  std::set<std::string> checked;
  for (int walk = 0; walk < 12; ++walk) {
    std::vector<Pair> sequence{{1, 2}};
    encoding_nodeCodes graphlet = encodeGraphletFromPrefix(encoding_nodeCodes{}, TEvent{0, 1, 2});
    int32_t nodes = 2;
    while (static_cast<int32_t>(sequence.size()) < k_max) {
      const Pair last = sequence.back();
      const int32_t touched = random() % 2 == 0 ? last.node1 : last.node2;
      int32_t other = nodes + 1;
      if (walk % 3 != 0 && random() % 4 == 0) {
        do {
          other = static_cast<int32_t>(random() % static_cast<uint64_t>(nodes)) + 1;
        } while (other == touched);
      }
      nodes = std::max(nodes, other);
      sequence.push_back(Pair{touched, other});
      graphlet = encodeGraphletFromPrefix(graphlet, TEvent{0, touched, other});
      EXPECT_TRUE(isCatalogCode(graphlet.encoding, k_max, n_max)) << graphlet.encoding;
    }
    if (walk % 3 == 0) {
      EXPECT_EQ(graphlet.nodeCodes.size(), 11u);
      EXPECT_GT(graphlet.encoding.size(), 2u * k_max) << graphlet.encoding;
    }

    const std::string path = dir.write("net.txt", sequenceNetwork(sequence));
    const evtmotif::CountResult tables = countFile(path, k_max, n_max, 1);
    bool counted = false;
    for (const auto& [code, count] : tables.graphletCounts) {
      counted |= code == graphlet.encoding;
      if (checked.insert(code).second) {
        EXPECT_TRUE(isCatalogCode(code, k_max, n_max)) << code;
      }
    }
    EXPECT_TRUE(counted) << graphlet.encoding;
  }
}

struct ProgramCase {
  std::vector<std::string> arguments;
  int exitStatus;
  std::string out;
  std::vector<std::pair<std::string, std::string>> files;  // every file the run leaves
};

std::vector<std::pair<std::string, std::string>> filesIn(const std::string& directory) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    files.emplace_back(entry.path().filename().string(), testing_support::readFile(entry.path().string()));
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(CatalogProgramTest, WritesTheListsOrRefuses) {
  const std::string usage = std::string("usage: ") + testing_support::kEvtmotifCatalog +
                            " <k_max> <n_max> <output base filename>\n";
  const std::string graphlets33 = "12\n1212\n1223\n121212\n121223\n122312\n122313\n122323\n";
  const std::string orbits33 =
      "12_1\t1\t2\n"
      "1212_1\t2\t2\n"
      "1223_1\t2\t3\n1223_2\t2\t3\n1223_3\t2\t3\n"
      "121212_1\t3\t2\n"
      "121223_1\t3\t3\n121223_2\t3\t3\n121223_3\t3\t3\n"
      "122312_1\t3\t3\n122312_2\t3\t3\n122312_3\t3\t3\n"
      "122313_1\t3\t3\n122313_2\t3\t3\n122313_3\t3\t3\n"
      "122323_1\t3\t3\n122323_2\t3\t3\n122323_3\t3\t3\n";
  const auto badLimit = [](const std::string& name, const std::string& text) {
    return "ERROR: " + name + " must be a positive integer (1 to 2147483647), got '" + text + "'\n";
  };
  const std::vector<ProgramCase> cases = {
      {{"3", "3", "cat"},
       0,
       "Wrote 8 graphlets to 'cat_graphlets_3_3.txt'\nWrote 18 orbits to 'cat_orbits_3_3.txt'\n",
       {{"cat_graphlets_3_3.txt", graphlets33}, {"cat_orbits_3_3.txt", orbits33}}},
      {{"2", "3", "cat", "-D"},
       0,
       "Wrote 7 graphlets to 'cat_Dgraphlets_2_3.txt'\nWrote 18 orbits to 'cat_Dorbits_2_3.txt'\n",
       {{"cat_Dgraphlets_2_3.txt", "12\n1212\n1213\n1221\n1223\n1231\n1232\n"},
        {"cat_Dorbits_2_3.txt",
         "12_1\t1\t2\n12_2\t1\t2\n1212_1\t2\t2\n1212_2\t2\t2\n"
         "1213_1\t2\t3\n1213_2\t2\t3\n1213_3\t2\t3\n1221_1\t2\t2\n1221_2\t2\t2\n"
         "1223_1\t2\t3\n1223_2\t2\t3\n1223_3\t2\t3\n1231_1\t2\t3\n1231_2\t2\t3\n1231_3\t2\t3\n"
         "1232_1\t2\t3\n1232_2\t2\t3\n1232_3\t2\t3\n"}}},
      {{"1", "5", "one"},
       0,
       "Wrote 1 graphlet to 'one_graphlets_1_5.txt'\nWrote 1 orbit to 'one_orbits_1_5.txt'\n",
       {{"one_graphlets_1_5.txt", "12\n"}, {"one_orbits_1_5.txt", "12_1\t1\t2\n"}}},
      {{"002", "03", "lead"},
       0,
       "Wrote 3 graphlets to 'lead_graphlets_2_3.txt'\nWrote 5 orbits to 'lead_orbits_2_3.txt'\n",
       {{"lead_graphlets_2_3.txt", "12\n1212\n1223\n"},
        {"lead_orbits_2_3.txt", "12_1\t1\t2\n1212_1\t2\t2\n1223_1\t2\t3\n1223_2\t2\t3\n1223_3\t2\t3\n"}}},
      {{}, 1, usage, {}},
      {{"3", "3"}, 1, usage, {}},
      {{"3", "3", "x", "y"}, 1, usage, {}},
      {{"abc", "3", "x"}, 1, badLimit("k_max", "abc"), {}},
      {{"3", "0", "x"}, 1, badLimit("n_max", "0"), {}},
      {{"-3", "3", "x"}, 1, badLimit("k_max", "-3"), {}},
      {{"+3", "3", "x"}, 1, badLimit("k_max", "+3"), {}},
      {{" 3", "3", "x"}, 1, badLimit("k_max", " 3"), {}},
      {{"3x", "3", "x"}, 1, badLimit("k_max", "3x"), {}},
      {{"3", "", "x"}, 1, badLimit("n_max", ""), {}},
      {{"3", "2147483648", "x"}, 1, badLimit("n_max", "2147483648"), {}},
      {{"10", "11", "big"},
       1,
       "ERROR: the catalog for k_max=10 and n_max=11 would hold more than 10000000 graphlet codes; nothing "
       "was written\n",
       {}},
      {{"3", "3", "missing/cat"}, 1, "ERROR: Unable to write file 'missing/cat_graphlets_3_3.txt'\n", {}},
      {{"-h"}, 0, usage, {}},
      {{"--help"}, 0, usage, {}},
      {{"-h", "3"}, 1, usage, {}},
      {{"--version"}, 0, "evtmotif_catalog " EVTMOTIF_PROJECT_VERSION "\n", {}},
      {{"--version", "3", "x"}, 1, badLimit("k_max", "--version"), {}},
  };
  for (const ProgramCase& c : cases) {
    const ScratchDir dir;
    const ProgramRun run = testing_support::runProgram(testing_support::kEvtmotifCatalog, c.arguments, dir.path().string());
    std::string label = "arguments:";
    for (const std::string& argument : c.arguments) label += " '" + argument + "'";
    EXPECT_EQ(run.exitStatus, c.exitStatus) << label;
    EXPECT_EQ(run.out, c.out) << label;
    EXPECT_EQ(run.err, "") << label;
    EXPECT_EQ(filesIn(dir.path().string()), c.files) << label;
  }

  // The orbit list cannot be created: the run fails, says nothing of the
  // graphlet list and leaves the one of an earlier run as it was; the
  // directory in the way stays.
  const ScratchDir dir;
  dir.write("cat_graphlets_2_2.txt", "an earlier list\n");
  std::filesystem::create_directory(dir.file("cat_orbits_2_2.txt"));
  const ProgramRun run = testing_support::runProgram(testing_support::kEvtmotifCatalog, {"2", "2", "cat"}, dir.path().string());
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "ERROR: Unable to write file 'cat_orbits_2_2.txt'\n");
  EXPECT_EQ(testing_support::readFile(dir.file("cat_graphlets_2_2.txt")), "an earlier list\n");
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("cat_orbits_2_2.txt")));
  EXPECT_EQ(filesIn(dir.path().string()).size(), 2u);  // no temporary file is left
}

// The workflow the lists are for: a count with -g and -v over the catalog of
// its limits finds every key in the orbit list and gives vectors of the
// catalog's lengths.
TEST(CatalogProgramTest, ListsServeACountWithBothOptions) {
  const ScratchDir dir;
  std::mt19937_64 random(99);
  testing_support::GeneratorSettings generator;
  generator.events = 60;
  dir.write("net.txt", eventListText(generateEvents(random, generator)));
  const ProgramRun catalogRun = testing_support::runProgram(testing_support::kEvtmotifCatalog, {"4", "3", "cat"},
                                                            dir.path().string());
  ASSERT_EQ(catalogRun.exitStatus, 0) << catalogRun.out;
  const ProgramRun count = testing_support::runProgram(
      testing_support::kEvtmotif,
      {"net.txt", "4", "3", "5", "run", "-g", "cat_orbits_4_3.txt", "-v", "cat_graphlets_4_3.txt"},
      dir.path().string());
  EXPECT_EQ(count.exitStatus, 0) << count.out;
  EXPECT_EQ(count.out.find("do not match"), std::string::npos) << count.out;

  const std::string vector = testing_support::readFile(dir.file("run_dgcounts_4_3_5.txt"));
  EXPECT_EQ(std::count(vector.begin(), vector.end(), '\n'), 22);
  const std::string gdv = testing_support::readFile(dir.file("run_dgdv_4_3_5.txt"));
  ASSERT_FALSE(gdv.empty());
  const std::string firstLine = gdv.substr(0, gdv.find('\n'));
  EXPECT_EQ(std::count(firstLine.begin(), firstLine.end(), ' '), 58) << firstLine;
}

}  // namespace
