// The fast engine against the readable one-by-one recursion, written once for
// both forms of the count: the full program's (TemporalNetwork, successors
// found in both nodes' lists, the causal rule, orbits) and the reduced
// program's (lite::TemporalNetwork, every event under its first node only, no
// causal rule, no orbits). A form says how its networks are generated, written
// and loaded, how its successor index is read and how each side counts; the
// checks are the same for both.
//
// The generated networks hold bursts, duplicate lines, hubs, equal time stamps
// and lines out of time order; those of the reduced form also self loops,
// zero, negative and extreme ids, negative times and snapshot series. Counts
// run with and without the causal rule and orbits, on 1 to 9 threads, with
// the threads taking blocks of roots, sharing time steps or keeping parts.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <fstream>
#include <map>
#include <optional>
#include <memory>
#include <random>
#include <sstream>
#include <stop_token>
#include <string>
#include <tuple>
#include <vector>

#include "counting/engine/graphlet_engine.h"
#include "counting/engine/lite_graphlet_engine.h"
#include "counting/engine/lite_successor_index.h"
#include "counting/engine/stamped_array.h"
#include "counting/engine/successor_index.h"
#include "counting/graphlet_count.h"
#include "counting/graphlet_count_from_prefix.h"
#include "counting/lite_graphlet_count.h"
#include "encoding/graphlet_code_parse.h"
#include "encoding/graphlet_encoding.h"
#include "tests/test_support.h"

namespace {

using testing_support::GeneratedEvent;
using testing_support::ScratchDir;

using Pick = std::uniform_int_distribution<int>;

struct Limits {
  int32_t k_max;
  int32_t n_max;
  int64_t delta_t;
  bool causal = false;
  bool directed = false;
};

std::string describe(const Limits& limits) {
  return "k " + std::to_string(limits.k_max) + " n " + std::to_string(limits.n_max) + " d " +
         std::to_string(limits.delta_t) + (limits.causal ? " causal" : "") + (limits.directed ? " directed" : "");
}

evtmotif::CountOptions optionsFor(const Limits& limits, bool orbits, unsigned threads) {
  return {.k_max = limits.k_max,
          .n_max = limits.n_max,
          .delta_t = limits.delta_t,
          .causal = limits.causal,
          .orbits = orbits,
          .threads = threads};
}

// Both forms' tables; the reduced form's orbit table stays empty.
struct Tables {
  GraphletCountTable counts;
  OrbitCountTable orbits;
};

// An engine result as tables, checking on the way that no code comes twice and
// that the total is the sum of the counts.
Tables tablesOf(const evtmotif::CountResult& result) {
  EXPECT_EQ(result.status, evtmotif::CountStatus::kComplete);
  Tables tables;
  uint64_t total = 0;
  for (const auto& [code, count] : result.graphletCounts) {
    EXPECT_EQ(tables.counts.count(code), 0u) << code;
    tables.counts[code] = static_cast<int64_t>(count);
    total += count;
  }
  EXPECT_EQ(result.totalGraphlets, total);
  for (const evtmotif::NodeOrbitCount& entry : result.nodeOrbitCounts) {
    tables.orbits[{entry.node, result.orbitKeys[entry.orbit]}] = static_cast<int64_t>(entry.count);
  }
  return tables;
}

// The counts file that holds these counts: one line per code, in byte order.
std::string countsFileText(const GraphletCountTable& counts) {
  std::string text;
  for (const auto& [code, count] : counts) text += code + "\t" + std::to_string(count) + "\n";
  return text;
}

// One generated network as its form's input argument, with the limits to count it by.
struct GeneratedCase {
  std::string input;
  Limits limits;
  std::string description;
};

// ---------------------------------------------------------------------------
// The full form.

struct FullForm {
  using Network = TemporalNetwork;
  using Index = SuccessorIndex;
  static constexpr bool kCausalRule = true;
  static constexpr bool kOrbits = true;
  // The index gives the successors in the order getNextEvents returns them.
  static constexpr bool kSuccessorsInSearchOrder = true;
  static encoding_nodeCodes encodeNext(const encoding_nodeCodes& prefix, const TEvent& e) {
    return encodeGraphletFromPrefix(prefix, e);
  }
  static encoding_nodeCodes encodeWhole(const std::vector<TEvent>& sequence) { return encodeGraphlet(sequence); }
  // A hub's star of leaves, one after another: the last event joins the hub
  // (code 2 after the exchange) and the twentieth node; the code of eleven.
  static constexpr const char* kStarTwentiethNode = "220";
  static constexpr const char* kStarOfEleven = "1223242526272829210211212";
  static constexpr const char* kStarHubOrbit = "_2";

  static std::string write(const ScratchDir& dir, const std::vector<GeneratedEvent>& events) {
    return dir.write("events.txt", testing_support::eventListText(events));
  }

  // Loads with the causal rule of `limits` set, as the program sets it before
  // the first successor search; the caller clears it.
  static std::unique_ptr<Network> load(const std::string& input, const Limits& limits) {
    ONLY_CAUSAL_EVENTS = limits.causal;
    testing::internal::CaptureStdout();
    auto network = std::make_unique<TemporalNetwork>(limits.directed, input, "\t");
    testing::internal::GetCapturedStdout();
    return network;
  }

  static Tables readableCount(const std::string& input, const Limits& limits) {
    auto network = load(input, limits);
    Tables tables;
    for (const TEvent& event : network->getEvents()) {
      graphletCountFromPrefix(network.get(), event, {}, &tables.counts, &tables.orbits, limits.n_max,
                              limits.k_max, limits.delta_t);
    }
    ONLY_CAUSAL_EVENTS = false;
    return tables;
  }

  static Tables engineCount(const std::string& input, const Limits& limits, bool orbits, unsigned threads,
                            const Schedule& schedule) {
    auto network = load(input, limits);
    const Tables tables = tablesOf(countGraphlets(*network, optionsFor(limits, orbits, threads), {}, schedule));
    ONLY_CAUSAL_EVENTS = false;
    return tables;
  }

  // The counts file that the program's counting driver writes.
  static std::string countsFile(const std::string& input, const Limits& limits, unsigned threads,
                                const ScratchDir& dir) {
    auto network = load(input, limits);
    const std::string path = dir.file("counts" + std::to_string(threads) + ".txt");
    {
      std::ofstream counts(path);
      std::ofstream gdv(dir.file("gdv.txt"));
      testing::internal::CaptureStdout();
      const bool exact = graphletCount(network.get(), limits.n_max, limits.k_max, limits.delta_t, &counts, &gdv, 0,
                                       dir.file("no_orbits.txt"), threads, false);
      testing::internal::GetCapturedStdout();
      EXPECT_TRUE(exact);
    }
    ONLY_CAUSAL_EVENTS = false;
    return testing_support::readFile(path);
  }

  static std::vector<TEvent> roots(Network& network) { return network.getEvents(); }
  static std::vector<TEvent> nextEvents(Network& network, const TEvent& e, int64_t delta_t) {
    return network.getNextEvents(e, delta_t);
  }

  static std::unique_ptr<Index> makeIndex(const Network& network, const Limits& limits, unsigned threads) {
    return std::make_unique<Index>(network, limits.delta_t, limits.causal, threads);
  }
  // The network's events as the index holds them: its time-ordered list.
  static std::vector<TEvent> indexedEvents(const Network& network) { return network.events; }
  static TEvent uniqueEvent(const Index& index, std::size_t u) { return index.uniqueEvent(u); }
  static TEvent slotEvent(const Index& index, uint32_t slot) { return index.slotEvent(slot); }
  // The successors of `slot`, each as (time, shared node, other node).
  static std::vector<TEvent> successors(const Index& index, uint32_t slot) {
    std::vector<Index::Successor> found;
    StampedSet blocked(index.maxNodeId() + 1);
    index.successors(slot, found, blocked);
    std::vector<TEvent> events;
    for (const Index::Successor& next : found) {
      const TEvent e = index.slotEvent(next.slot);
      EXPECT_GT(next.slot / 2, slot / 2);  // a later distinct event
      EXPECT_EQ(next.shared, e.node1);
      EXPECT_EQ(next.other, e.node2);
      events.push_back(e);
    }
    return events;
  }

  static unsigned blocksPerThread(int seed) { return 1u + static_cast<unsigned>(seed % 3); }

  static constexpr uint64_t kGeneratedSeed = 20261221;
  static constexpr int64_t kLeastGeneratedGraphlets = 50000;
  static GeneratedCase generatedCase(std::mt19937_64& random, Pick& pick, int seed, const ScratchDir& dir) {
    testing_support::GeneratorSettings generator;
    generator.nodes = 3 + pick(random) % 10;
    generator.events = 5 + pick(random) % 45;
    generator.timeSpan = 5 + pick(random) % 60;
    generator.burstProbability = (pick(random) % 8) / 10.0;
    generator.duplicateProbability = (pick(random) % 3) / 10.0;
    generator.hubProbability = (pick(random) % 6) / 10.0;
    generator.timeOrdered = seed % 5 != 0;
    GeneratedCase c;
    c.input = write(dir, testing_support::generateEvents(random, generator));
    const auto n_max = static_cast<int32_t>(pick(random) % 7);
    const auto k_max = static_cast<int32_t>(pick(random) % 6);
    const auto delta_t = static_cast<int64_t>(pick(random) % 9);
    // A directed network counts directed graphlets: the directed form's cases.
    c.limits = {k_max, n_max, delta_t, seed % 2 == 1};
    c.description = describe(c.limits) + (generator.timeOrdered ? "" : " unordered");
    return c;
  }

  static constexpr uint64_t kSuccessorSeed = 5;
  static GeneratedCase successorCase(std::mt19937_64& random, int seed, const ScratchDir& dir) {
    testing_support::GeneratorSettings generator;
    generator.nodes = 2 + seed % 7;
    generator.events = 30;
    generator.timeSpan = 30;
    generator.duplicateProbability = 0.2;
    generator.timeOrdered = seed % 4 != 0;
    GeneratedCase c;
    c.input = write(dir, testing_support::generateEvents(random, generator));
    c.limits = {.k_max = 2, .n_max = 3, .delta_t = seed % 6 - 1, .causal = seed % 2 == 1, .directed = seed % 5 == 2};
    c.description = describe(c.limits) + (generator.timeOrdered ? "" : " unordered");
    return c;
  }

  static constexpr uint64_t kEncodingSeed = 8;
  static GeneratedCase encodingCase(std::mt19937_64& random, int seed, const ScratchDir& dir) {
    testing_support::GeneratorSettings generator;
    generator.nodes = 3 + seed % 10;
    generator.events = 40;
    generator.timeSpan = 30;
    generator.timeOrdered = seed % 4 != 0;
    GeneratedCase c;
    c.input = write(dir, testing_support::generateEvents(random, generator));
    c.limits = {.k_max = 5, .n_max = 12, .delta_t = 6, .causal = seed % 2 == 1, .directed = seed % 5 == 2};
    c.description = describe(c.limits);
    return c;
  }

  // Large enough that the successor index is built by several threads too.
  static std::string largerNetwork(const ScratchDir& dir) {
    std::mt19937_64 random(99);
    testing_support::GeneratorSettings generator;
    generator.nodes = 300;
    generator.events = 40000;
    generator.timeSpan = 20000;
    generator.hubProbability = 0.2;
    return write(dir, testing_support::generateEvents(random, generator));
  }
  static std::vector<Limits> largerNetworkLimits() {
    return {{.k_max = 3, .n_max = 3, .delta_t = 40}, {.k_max = 3, .n_max = 3, .delta_t = 40, .causal = true}};
  }
};

// ---------------------------------------------------------------------------
// The reduced form.

struct LiteNetworkSettings {
  int nodes = 6;
  int events = 30;
  int64_t timeSpan = 30;
  double selfLoopProbability = 0.1;
  double duplicateProbability = 0.1;
  double hubProbability = 0.3;
  double burstProbability = 0.3;
  bool timeOrdered = false;
  int snapshots = 0;  // a series of this many files instead of one event list
};

// Node ids around zero, with the extremes of the 32-bit range now and then.
std::vector<int32_t> liteNodeIds(std::mt19937_64& random, int count) {
  std::vector<int32_t> ids;
  std::uniform_int_distribution<int32_t> small(-count - 3, count + 3);
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  while (static_cast<int>(ids.size()) < count) {
    const double c = chance(random);
    const int32_t id = c < 0.05 ? INT32_MIN : c < 0.1 ? INT32_MAX : small(random);
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  return ids;
}

// Writes a reduced-form input and returns the program's input argument: one
// "time node1 node2" file, or a comma-separated series of "node1 node2" files.
std::string writeLiteNetwork(std::mt19937_64& random, const LiteNetworkSettings& settings, const ScratchDir& dir) {
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  const std::vector<int32_t> ids = liteNodeIds(random, settings.nodes);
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
      lines.push_back(lines.back());
      continue;
    }
    time = chance(random) < settings.burstProbability ? time + smallStep(random) : anyTime(random);
    const int32_t a = chance(random) < settings.hubProbability ? ids[0] : ids[node(random)];
    const int32_t b = chance(random) < settings.selfLoopProbability ? a : ids[node(random)];
    lines.push_back(chance(random) < 0.5 ? Line{time, a, b} : Line{time, b, a});
  }
  if (settings.timeOrdered) {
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
  for (const Line& l : lines) files[file(random)] += std::to_string(l.node1) + " " + std::to_string(l.node2) + "\n";
  std::string series;
  for (std::size_t f = 0; f < files.size(); ++f) {
    if (f > 0) series += ',';
    series += dir.write("snapshot" + std::to_string(f) + ".txt", files[f]);
  }
  return series;
}

struct LiteForm {
  using Network = lite::TemporalNetwork;
  using Index = lite::SuccessorIndex;
  static constexpr bool kCausalRule = false;
  static constexpr bool kOrbits = false;
  // The index searches its lists in time order, the network in load order.
  static constexpr bool kSuccessorsInSearchOrder = false;
  static encoding_nodeCodes encodeNext(const encoding_nodeCodes& prefix, const TEvent& e) {
    return encodeGraphletFromPrefix(prefix, e);
  }
  static encoding_nodeCodes encodeWhole(const std::vector<TEvent>& sequence) { return encodeGraphlet(sequence); }
  static constexpr const char* kStarTwentiethNode = FullForm::kStarTwentiethNode;
  static constexpr const char* kStarOfEleven = FullForm::kStarOfEleven;
  static constexpr const char* kStarHubOrbit = FullForm::kStarHubOrbit;

  static std::string write(const ScratchDir& dir, const std::vector<GeneratedEvent>& events) {
    std::string text;
    for (const GeneratedEvent& e : events) {
      text += std::to_string(e.time) + " " + std::to_string(e.node1) + " " + std::to_string(e.node2) + "\n";
    }
    return dir.write("events.txt", text);
  }

  static std::unique_ptr<Network> load(const std::string& input, const Limits&) {
    testing::internal::CaptureStdout();
    auto network = input.find(',') != std::string::npos
                       ? std::make_unique<lite::TemporalNetwork>(lite::split(input, ','))
                       : std::make_unique<lite::TemporalNetwork>(input);
    testing::internal::GetCapturedStdout();
    return network;
  }

  static Tables readableCount(const std::string& input, const Limits& limits) {
    auto network = load(input, limits);
    Tables tables;
    for (const TEvent& event : network->getEvents()) {
      std::vector<TEvent> prefixG{event};
      lite::graphletCountFromPrefix(network.get(), &prefixG, &tables.counts, limits.n_max, limits.k_max,
                                    limits.delta_t);
    }
    return tables;
  }

  static Tables engineCount(const std::string& input, const Limits& limits, bool orbits, unsigned threads,
                            const Schedule& schedule) {
    const auto network = load(input, limits);
    return tablesOf(lite::countGraphlets(*network, optionsFor(limits, orbits, threads), schedule));
  }

  // The counts file that the reduced program writes.
  static std::string countsFile(const std::string& input, const Limits& limits, unsigned threads,
                                const ScratchDir& dir) {
    auto network = load(input, limits);
    const std::string path = dir.file("counts" + std::to_string(threads) + ".txt");
    {
      std::ofstream out(path);
      EXPECT_TRUE(lite::graphletCount(network.get(), limits.n_max, limits.k_max, limits.delta_t, &out, threads));
    }
    return testing_support::readFile(path);
  }

  static std::vector<TEvent> roots(Network& network) { return network.getEvents(); }
  static std::vector<TEvent> nextEvents(Network& network, const TEvent& e, int64_t delta_t) {
    return network.getNextEvents(e, delta_t);
  }

  static std::unique_ptr<Index> makeIndex(const Network& network, const Limits& limits, unsigned) {
    return std::make_unique<Index>(network, limits.delta_t);
  }
  // The index holds the events in (time, node1, node2) order.
  static std::vector<TEvent> indexedEvents(const Network& network) {
    std::vector<TEvent> events = network.getEvents();
    std::sort(events.begin(), events.end());
    return events;
  }
  static TEvent asInput(const Index& index, const TEvent& e) {
    return TEvent{e.time, index.inputId(static_cast<uint32_t>(e.node1)), index.inputId(static_cast<uint32_t>(e.node2))};
  }
  static TEvent uniqueEvent(const Index& index, std::size_t u) { return asInput(index, index.uniqueEvent(u)); }
  static TEvent slotEvent(const Index& index, uint32_t slot) { return uniqueEvent(index, slot); }
  static std::vector<TEvent> successors(const Index& index, uint32_t slot) {
    std::vector<Index::Successor> found;
    Index::Scratch scratch = index.makeScratch();
    index.successors(slot, found, scratch);
    std::vector<TEvent> events;
    for (const Index::Successor& next : found) {
      const TEvent e = uniqueEvent(index, next.slot);
      EXPECT_GT(next.slot, slot);
      EXPECT_EQ(index.inputId(next.shared), e.node1);
      EXPECT_EQ(index.inputId(next.other), e.node2);
      events.push_back(e);
    }
    return events;
  }

  static unsigned blocksPerThread(int seed) { return 1u + static_cast<unsigned>(seed % 4); }

  static uint64_t totalGraphlets(const Network& network, const Limits& limits) {
    return lite::countGraphlets(network, optionsFor(limits, false, 0)).totalGraphlets;
  }

  static constexpr uint64_t kGeneratedSeed = 20240613;
  static constexpr int64_t kLeastGeneratedGraphlets = 100000;
  static GeneratedCase generatedCase(std::mt19937_64& random, Pick& pick, int seed, const ScratchDir& dir) {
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
    const int32_t k_max = pick(random) % 8 - 1;
    const int32_t n_max = pick(random) % 8 - 1;
    const int64_t delta_t = static_cast<int64_t>(pick(random) % 11) - 1;
    GeneratedCase c;
    c.limits = {k_max, n_max, delta_t};
    c.input = writeLiteNetwork(random, settings, dir);
    // Dense bursts can hold billions of long graphlets: the one-by-one
    // recursion gets the cases with at most a few hundred thousand.
    const auto network = load(c.input, c.limits);
    while (c.limits.k_max > 1 && totalGraphlets(*network, c.limits) > 300000) --c.limits.k_max;
    c.description = describe(c.limits) + (settings.snapshots > 0 ? " series" : "") +
                    (settings.timeOrdered ? "" : " unordered");
    return c;
  }

  static constexpr uint64_t kSuccessorSeed = 3;
  static GeneratedCase successorCase(std::mt19937_64& random, int seed, const ScratchDir& dir) {
    LiteNetworkSettings settings;
    settings.nodes = 2 + seed % 7;
    settings.selfLoopProbability = 0.2;
    settings.duplicateProbability = 0.2;
    GeneratedCase c;
    c.input = writeLiteNetwork(random, settings, dir);
    c.limits = {.k_max = 2, .n_max = 3, .delta_t = seed % 6 - 1};
    c.description = describe(c.limits);
    return c;
  }

  static constexpr uint64_t kEncodingSeed = 7;
  static GeneratedCase encodingCase(std::mt19937_64& random, int seed, const ScratchDir& dir) {
    LiteNetworkSettings settings;
    settings.nodes = 3 + seed % 10;
    settings.events = 40;
    settings.selfLoopProbability = (seed % 4) / 8.0;
    GeneratedCase c;
    c.input = writeLiteNetwork(random, settings, dir);
    c.limits = {.k_max = 5, .n_max = 12, .delta_t = 6};
    c.description = describe(c.limits);
    return c;
  }

  static std::string largerNetwork(const ScratchDir& dir) {
    std::mt19937_64 random(11);
    LiteNetworkSettings settings;
    settings.nodes = 40;
    settings.events = 6000;
    settings.timeSpan = 3000;
    settings.selfLoopProbability = 0.05;
    return writeLiteNetwork(random, settings, dir);
  }
  static std::vector<Limits> largerNetworkLimits() { return {{.k_max = 4, .n_max = 4, .delta_t = 25}}; }
};

// ---------------------------------------------------------------------------
// The directed form: the full program's network loaded directed, each event
// kept as read, and counted with directed codes. Its readable definition is
// written here from the rule itself: every event in the lists of both of its
// nodes, in load order, searched as the undirected network's lists are, each
// successor keeping its direction, and the directed encoder.

// Every event touching a node, in load order, with its direction.
struct DirectedListEntry {
  int64_t time;
  int32_t other;
  bool fromHere;  // the node is the event's source
};

struct DirectedNetwork {
  std::unique_ptr<TemporalNetwork> network;
  std::map<int32_t, std::vector<DirectedListEntry>> lists;
};

// A directed event (source node1, target node2) and the node it was reached
// through, whose list its successors are searched in first.
struct ReachedEvent {
  TEvent event;
  int32_t through;
};

// The successors of an event at `time` between `first` and `second`, searched
// in the list of `first`, then of `second`, by the undirected search's rules,
// each keeping its direction. A root is searched from its smaller node first,
// as the undirected network orients it, so that on lists out of time order
// both counts miss the same events.
std::vector<ReachedEvent> directedNextEvents(const DirectedNetwork& directed, int64_t time, int32_t first,
                                             int32_t second, int64_t delta_t, bool causal) {
  std::vector<ReachedEvent> found;
  const int32_t passNode[2] = {first, second};
  for (int pass = 0; pass < 2; ++pass) {
    const int32_t x = passNode[pass];
    const int32_t y = passNode[1 - pass];
    const auto list = directed.lists.find(x);
    if (list == directed.lists.end()) continue;
    std::vector<int32_t> blocked;
    for (const DirectedListEntry& entry : list->second) {
      const int64_t t = entry.time;
      const int32_t v = entry.other;
      if (t > time && t <= time + delta_t) {
        // The events between the two nodes were all taken in the first pass.
        if (pass == 1 && v == first) continue;
        if (causal && std::find(blocked.begin(), blocked.end(), v) != blocked.end()) continue;
        found.push_back({entry.fromHere ? TEvent{t, x, v} : TEvent{t, v, x}, x});
      } else if (causal && v != y && t <= time && t > time - delta_t) {
        blocked.push_back(v);
      } else if (t > time + delta_t) {
        break;
      }
    }
  }
  return found;
}

// Counts `reached` after the directed graphlet `prefix` and grows it on, one
// graphlet at a time.
void directedCountFrom(const DirectedNetwork& directed, const ReachedEvent& reached, const encoding_nodeCodes& prefix,
                       int32_t prefixEvents, const Limits& limits, Tables& tables) {
  const TEvent& event = reached.event;
  const encoding_nodeCodes extended = encodeDirectedGraphletFromPrefix(prefix, event);
  ++tables.counts[extended.encoding];
  for (const auto& [node, code] : extended.nodeCodes) ++tables.orbits[{node, directedOrbitKey(extended.encoding, code)}];
  if (prefixEvents + 1 >= limits.k_max) return;
  const int32_t other = reached.through == event.node1 ? event.node2 : event.node1;
  for (const ReachedEvent& next :
       directedNextEvents(directed, event.time, reached.through, other, limits.delta_t, limits.causal)) {
    const bool known =
        extended.nodeCodes.count(next.event.node1) != 0 && extended.nodeCodes.count(next.event.node2) != 0;
    if (static_cast<int64_t>(extended.nodeCodes.size()) >= limits.n_max && !known) continue;
    directedCountFrom(directed, next, extended, prefixEvents + 1, limits, tables);
  }
}

// The directed network's own successor index: its events under both nodes.
class DirectedIndex {
 public:
  DirectedIndex(const TemporalNetwork& network, const Limits& limits, unsigned threads)
      : lists_(NodeEventLists::bothEndsOf(network.adjacency, network.events, threads)),
        index_(network.events, lists_, false, limits.delta_t, limits.causal, threads) {}
  const SuccessorIndex& index() const { return index_; }
  std::size_t uniqueEventCount() const { return index_.uniqueEventCount(); }
  std::size_t slotCount() const { return index_.slotCount(); }
  uint64_t copiesOf(std::size_t u) const { return index_.copiesOf(u); }

 private:
  NodeEventLists lists_;
  SuccessorIndex index_;
};

struct DirectedForm {
  using Network = DirectedNetwork;
  using Index = DirectedIndex;
  static constexpr bool kCausalRule = true;
  static constexpr bool kOrbits = true;
  static constexpr bool kSuccessorsInSearchOrder = true;
  static encoding_nodeCodes encodeNext(const encoding_nodeCodes& prefix, const TEvent& e) {
    return encodeDirectedGraphletFromPrefix(prefix, e);
  }
  static encoding_nodeCodes encodeWhole(const std::vector<TEvent>& sequence) {
    return encodeDirectedGraphlet(sequence);
  }
  // The hub is the source of every event and keeps code 1.
  static constexpr const char* kStarTwentiethNode = "120";
  static constexpr const char* kStarOfEleven = "1213141516171819110111112";
  static constexpr const char* kStarHubOrbit = "_1";

  static std::string write(const ScratchDir& dir, const std::vector<GeneratedEvent>& events) {
    return FullForm::write(dir, events);
  }

  // The network loaded directed, and the lists of its event-list file read
  // line by line ("node1<tab>node2<tab>time", labels given ids as loaded).
  static std::unique_ptr<Network> load(const std::string& input, const Limits& limits) {
    Limits directedLimits = limits;
    directedLimits.directed = true;
    auto directed = std::make_unique<Network>();
    directed->network = FullForm::load(input, directedLimits);
    std::istringstream lines(testing_support::readFile(input));
    for (std::string line; std::getline(lines, line);) {
      const std::size_t first = line.find('\t');
      const std::size_t second = line.find('\t', first + 1);
      const std::string source = line.substr(0, first);
      const std::string target = line.substr(first + 1, second - first - 1);
      if (source == target) continue;
      const int64_t time = std::stoll(line.substr(second + 1));
      const int32_t a = directed->network->nodeIds.at(source);
      const int32_t b = directed->network->nodeIds.at(target);
      directed->lists[a].push_back({time, b, true});
      directed->lists[b].push_back({time, a, false});
    }
    return directed;
  }

  static Tables readableCount(const std::string& input, const Limits& limits) {
    const auto directed = load(input, limits);
    Tables tables;
    for (const TEvent& root : directed->network->getEvents()) {
      directedCountFrom(*directed, {root, std::min(root.node1, root.node2)}, {}, 0, limits, tables);
    }
    ONLY_CAUSAL_EVENTS = false;
    return tables;
  }

  static Tables engineCount(const std::string& input, const Limits& limits, bool orbits, unsigned threads,
                            const Schedule& schedule) {
    const auto directed = load(input, limits);
    const Tables tables =
        tablesOf(countGraphlets(*directed->network, optionsFor(limits, orbits, threads), {}, schedule));
    ONLY_CAUSAL_EVENTS = false;
    return tables;
  }

  static std::string countsFile(const std::string& input, const Limits& limits, unsigned threads,
                                const ScratchDir& dir) {
    Limits directedLimits = limits;
    directedLimits.directed = true;
    return FullForm::countsFile(input, directedLimits, threads, dir);
  }

  static std::vector<TEvent> roots(Network& directed) { return directed.network->getEvents(); }
  // The successors of e searched from its node1 first, each as (time, shared node, other node).
  static std::vector<TEvent> nextEvents(Network& directed, const TEvent& e, int64_t delta_t) {
    std::vector<TEvent> events;
    for (const ReachedEvent& next : directedNextEvents(directed, e.time, e.node1, e.node2, delta_t, ONLY_CAUSAL_EVENTS)) {
      const int32_t other = next.through == next.event.node1 ? next.event.node2 : next.event.node1;
      events.push_back({next.event.time, next.through, other});
    }
    return events;
  }

  static std::unique_ptr<Index> makeIndex(const Network& directed, const Limits& limits, unsigned threads) {
    return std::make_unique<Index>(*directed.network, limits, threads);
  }
  static std::vector<TEvent> indexedEvents(const Network& directed) { return directed.network->events; }
  static TEvent uniqueEvent(const Index& index, std::size_t u) { return index.index().uniqueEvent(u); }
  // The slot as the successor search sees it: from its shared node.
  static TEvent slotEvent(const Index& index, uint32_t slot) { return index.index().slotEvent(slot); }
  // The successors of `slot`, each as (time, shared node, other node); the
  // slot's parity says whether the shared node is the source.
  static std::vector<TEvent> successors(const Index& index, uint32_t slot) {
    std::vector<SuccessorIndex::Successor> found;
    StampedSet blocked(index.index().maxNodeId() + 1);
    index.index().successors(slot, found, blocked);
    std::vector<TEvent> events;
    for (const SuccessorIndex::Successor& next : found) {
      const TEvent e = uniqueEvent(index, next.slot / 2);
      EXPECT_GT(next.slot / 2, slot / 2);
      EXPECT_EQ(next.shared, next.slot % 2 == 0 ? e.node1 : e.node2);
      EXPECT_EQ(next.other, next.slot % 2 == 0 ? e.node2 : e.node1);
      events.push_back(index.index().slotEvent(next.slot));
    }
    return events;
  }

  static unsigned blocksPerThread(int seed) { return FullForm::blocksPerThread(seed); }

  static constexpr uint64_t kGeneratedSeed = FullForm::kGeneratedSeed;
  static constexpr int64_t kLeastGeneratedGraphlets = FullForm::kLeastGeneratedGraphlets;
  static GeneratedCase generatedCase(std::mt19937_64& random, Pick& pick, int seed, const ScratchDir& dir) {
    GeneratedCase c = FullForm::generatedCase(random, pick, seed, dir);
    c.limits.directed = true;
    return c;
  }
  static constexpr uint64_t kSuccessorSeed = FullForm::kSuccessorSeed;
  static GeneratedCase successorCase(std::mt19937_64& random, int seed, const ScratchDir& dir) {
    GeneratedCase c = FullForm::successorCase(random, seed, dir);
    c.limits.directed = true;
    return c;
  }
  static constexpr uint64_t kEncodingSeed = FullForm::kEncodingSeed;
  static GeneratedCase encodingCase(std::mt19937_64& random, int seed, const ScratchDir& dir) {
    GeneratedCase c = FullForm::encodingCase(random, seed, dir);
    c.limits.directed = true;
    return c;
  }
  static std::string largerNetwork(const ScratchDir& dir) { return FullForm::largerNetwork(dir); }
  static std::vector<Limits> largerNetworkLimits() { return FullForm::largerNetworkLimits(); }
};

// Named by index (/0 full, /1 reduced, /2 directed), which is how CTest reads typed tests.
using Forms = testing::Types<FullForm, LiteForm, DirectedForm>;

// The causal rule is a global of the full program; no test leaves it set.
template <typename Form>
class EngineAgainstRecursion : public testing::Test {
 protected:
  void TearDown() override { ONLY_CAUSAL_EVENTS = false; }
};
TYPED_TEST_SUITE(EngineAgainstRecursion, Forms);

template <typename Form>
class SuccessorIndexAgainstGetNextEvents : public testing::Test {
 protected:
  void TearDown() override { ONLY_CAUSAL_EVENTS = false; }
};
TYPED_TEST_SUITE(SuccessorIndexAgainstGetNextEvents, Forms);

// ---------------------------------------------------------------------------
// The checks, for both forms.

TYPED_TEST(SuccessorIndexAgainstGetNextEvents, FindsWhatGetNextEventsFinds) {
  using Form = TypeParam;
  std::mt19937_64 random(Form::kSuccessorSeed);
  std::size_t successorsFound = 0;
  for (int seed = 0; seed < 40; ++seed) {
    const ScratchDir dir;
    const GeneratedCase c = Form::successorCase(random, seed, dir);
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + c.description);
    auto network = Form::load(c.input, c.limits);
    const auto index = Form::makeIndex(*network, c.limits, 1u + static_cast<unsigned>(seed % 3));
    std::vector<TEvent> roots;
    for (std::size_t u = 0; u < index->uniqueEventCount(); ++u) {
      for (uint64_t copy = 0; copy < index->copiesOf(u); ++copy) roots.push_back(Form::uniqueEvent(*index, u));
    }
    ASSERT_EQ(roots, Form::indexedEvents(*network));
    for (uint32_t slot = 0; slot < index->slotCount(); ++slot) {
      std::vector<TEvent> found = Form::successors(*index, slot);
      std::vector<TEvent> expected = Form::nextEvents(*network, Form::slotEvent(*index, slot), c.limits.delta_t);
      if (!Form::kSuccessorsInSearchOrder) {
        std::sort(found.begin(), found.end());
        std::sort(expected.begin(), expected.end());
      }
      ASSERT_EQ(found, expected) << "slot " << slot;
      successorsFound += found.size();
    }
    ONLY_CAUSAL_EVENTS = false;
  }
  // Not all windows are empty.
  EXPECT_GT(successorsFound, 500u);
}

// A few nodes with lists long enough to be cut among threads: lists in time
// order, lists out of it everywhere, and lists out of it in one place only
// (two neighbours swapped), anywhere in a list. Built on several threads, the
// index finds what it finds built on one.
TEST(SuccessorIndexOnSeveralThreads, FindsWhatOneThreadFindsInLongLists) {
  std::mt19937_64 random(7);
  testing_support::GeneratorSettings unordered;
  unordered.nodes = 4;
  unordered.events = 30000;
  unordered.timeSpan = 15000;
  unordered.timeOrdered = false;
  std::vector<GeneratedEvent> events = testing_support::generateEvents(random, unordered);
  constexpr int kPairs = 12;
  constexpr int kPairEvents = 6000;
  for (int pair = 0; pair < kPairs; ++pair) {
    std::vector<GeneratedEvent> contacts;
    for (int k = 0; k < kPairEvents; ++k) contacts.push_back({10 + 2 * pair, 11 + 2 * pair, 2 * k});
    // The last pair keeps its list in time order.
    if (pair + 1 < kPairs) {
      const auto at = static_cast<std::size_t>(kPairEvents * (pair + 1) / kPairs - 1);
      std::swap(contacts[at], contacts[at + 1]);
    }
    events.insert(events.end(), contacts.begin(), contacts.end());
  }
  const ScratchDir dir;
  const std::string input = FullForm::write(dir, events);
  for (const bool causal : {false, true}) {
    const Limits limits{.k_max = 3, .n_max = 3, .delta_t = 3, .causal = causal};
    SCOPED_TRACE(describe(limits));
    const auto network = FullForm::load(input, limits);
    const SuccessorIndex one(*network, limits.delta_t, limits.causal, 1);
    const SuccessorIndex several(*network, limits.delta_t, limits.causal, 8);
    std::size_t found = 0;
    for (uint32_t slot = 0; slot < one.slotCount(); ++slot) {
      const std::vector<TEvent> expected = FullForm::successors(one, slot);
      ASSERT_EQ(FullForm::successors(several, slot), expected) << "slot " << slot;
      found += expected.size();
    }
    EXPECT_GT(found, 10000u);
    ONLY_CAUSAL_EVENTS = false;
  }
}

TYPED_TEST(EngineAgainstRecursion, GeneratedNetworks) {
  using Form = TypeParam;
  std::mt19937_64 random(Form::kGeneratedSeed);
  Pick pick(0, 1 << 20);
  int64_t graphlets = 0;
  for (int seed = 0; seed < 400; ++seed) {
    const ScratchDir dir;
    const GeneratedCase c = Form::generatedCase(random, pick, seed, dir);
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + c.description);
    const Tables expected = Form::readableCount(c.input, c.limits);
    const unsigned threads[] = {1, 2, 7};
    const unsigned threadCount = threads[seed % 3];
    // Threads share time steps on every other network, whatever its density.
    const ThreadSharing sharing = seed % 2 == 0 ? ThreadSharing::kTimeSteps : ThreadSharing::kChosen;
    const Tables actual =
        Form::engineCount(c.input, c.limits, true, threadCount, Schedule{Form::blocksPerThread(seed), sharing});
    ASSERT_EQ(actual.counts, expected.counts);
    ASSERT_EQ(actual.orbits, expected.orbits);
    const Tables withoutOrbits = Form::engineCount(c.input, c.limits, false, 4 - threadCount % 3, Schedule{2, sharing});
    ASSERT_EQ(withoutOrbits.counts, expected.counts);
    ASSERT_TRUE(withoutOrbits.orbits.empty());
    for (const auto& [code, count] : expected.counts) graphlets += count;
  }
  // The cases are not all trivial.
  EXPECT_GT(graphlets, Form::kLeastGeneratedGraphlets);
}

// Grows every graphlet by the form's successor rule carrying its encoding
// along, and checks at every step that it equals the whole sequence encoded again.
template <typename Form>
void checkCarriedEncoding(typename Form::Network& network, std::vector<TEvent>& sequence,
                          const encoding_nodeCodes& carried, const Limits& limits, int64_t& checked) {
  const encoding_nodeCodes whole = Form::encodeWhole(sequence);
  ASSERT_EQ(carried.encoding, whole.encoding);
  ASSERT_EQ(carried.nodeCodes, whole.nodeCodes);
  ASSERT_EQ(carried.nodeCodes.size(), getGraphletNodes(sequence).size());
  ++checked;
  if (static_cast<int64_t>(sequence.size()) >= limits.k_max) return;
  for (const TEvent& next : Form::nextEvents(network, sequence.back(), limits.delta_t)) {
    const bool known = carried.nodeCodes.count(next.node1) != 0 && carried.nodeCodes.count(next.node2) != 0;
    if (static_cast<int64_t>(carried.nodeCodes.size()) >= limits.n_max && !known) continue;
    sequence.push_back(next);
    checkCarriedEncoding<Form>(network, sequence, Form::encodeNext(carried, next), limits, checked);
    sequence.pop_back();
    if (testing::Test::HasFatalFailure()) return;
  }
}

TYPED_TEST(EngineAgainstRecursion, WholeSequenceEncodingEqualsCarryingTheCode) {
  using Form = TypeParam;
  std::mt19937_64 random(Form::kEncodingSeed);
  int64_t checked = 0;
  for (int seed = 0; seed < 60; ++seed) {
    const ScratchDir dir;
    const GeneratedCase c = Form::encodingCase(random, seed, dir);
    auto network = Form::load(c.input, c.limits);
    for (const TEvent& root : Form::roots(*network)) {
      std::vector<TEvent> sequence{root};
      checkCarriedEncoding<Form>(*network, sequence, Form::encodeNext({}, root), c.limits, checked);
      ASSERT_FALSE(this->HasFatalFailure()) << "seed " << seed << ": " << c.description;
    }
    ONLY_CAUSAL_EVENTS = false;
  }
  EXPECT_GT(checked, 10000);
}

// The engine's tables on several threads, each way of sharing, and the
// counts file the form's program writes on 1, 3 and 8 threads.
TYPED_TEST(EngineAgainstRecursion, LargerNetworkOnSeveralThreads) {
  using Form = TypeParam;
  const ScratchDir dir;
  const std::string input = Form::largerNetwork(dir);
  for (const Limits& limits : Form::largerNetworkLimits()) {
    SCOPED_TRACE(describe(limits));
    const Tables expected = Form::readableCount(input, limits);
    for (const ThreadSharing sharing : {ThreadSharing::kRootBlocks, ThreadSharing::kTimeSteps}) {
      const Tables actual = Form::engineCount(input, limits, true, 5, Schedule{8, sharing});
      EXPECT_EQ(actual.counts, expected.counts);
      EXPECT_EQ(actual.orbits, expected.orbits);
    }
    const std::string expectedFile = countsFileText(expected.counts);
    for (const unsigned threads : {1u, 3u, 8u}) {
      EXPECT_EQ(Form::countsFile(input, limits, threads, dir), expectedFile) << threads << " threads";
    }
  }
}

// A hub at time 0's node and a leaf per time stamp 1, 2, ...: (t, hub, leaf t).
std::vector<GeneratedEvent> starEvents(int leaves, bool repeatEveryThird) {
  std::vector<GeneratedEvent> star;
  for (int leaf = 1; leaf <= leaves; ++leaf) {
    star.push_back({0, leaf, leaf});
    // A second contact of the same pair makes graphlets that revisit nodes.
    if (repeatEveryThird && leaf % 3 == 0) star.push_back({0, leaf, leaf});
  }
  return star;
}

TYPED_TEST(EngineAgainstRecursion, WideGraphletsOfMoreThanSixteenNodes) {
  using Form = TypeParam;
  const ScratchDir dir;
  const std::string input = Form::write(dir, starEvents(19, true));
  const Limits limits{.k_max = 20, .n_max = 21, .delta_t = 2};
  const Tables expected = Form::readableCount(input, limits);
  const Tables actual = Form::engineCount(input, limits, true, 1, Schedule{1});
  EXPECT_EQ(actual.counts, expected.counts);
  EXPECT_EQ(actual.orbits, expected.orbits);
  // The whole star: 19 events around the hub, 20 nodes, the last event
  // joining the hub (code 2) and node 20.
  const bool twentyNodes = std::any_of(expected.counts.begin(), expected.counts.end(),
                                       [](const auto& entry) { return entry.first.ends_with(Form::kStarTwentiethNode); });
  EXPECT_TRUE(twentyNodes);
  if (Form::kOrbits) {
    EXPECT_TRUE(std::any_of(expected.orbits.begin(), expected.orbits.end(), [](const auto& entry) {
      return entry.first.second.size() > 3 && entry.first.second.ends_with("_20");
    }));
  }
}

TYPED_TEST(EngineAgainstRecursion, GraphletPastNineNodesGrowsToTheEventLimit) {
  using Form = TypeParam;
  const ScratchDir dir;
  const std::string input = Form::write(dir, starEvents(11, false));
  const Limits limits{.k_max = 11, .n_max = 12, .delta_t = 1};
  const Tables expected = Form::readableCount(input, limits);
  const Tables actual = Form::engineCount(input, limits, true, 1, Schedule{1});
  EXPECT_EQ(actual.counts, expected.counts);
  EXPECT_EQ(actual.orbits, expected.orbits);
  // Eleven events around the hub, which holds code 2 after the exchange.
  EXPECT_EQ(expected.counts.at(Form::kStarOfEleven), 1);
  if (Form::kOrbits) {
    // The hub, first seen, has id 1.
    EXPECT_EQ(expected.orbits.at({1, std::string(Form::kStarOfEleven) + Form::kStarHubOrbit}), 1);
  }
}

// Directed counts folded to undirected codes (each directed code's graphlets
// with the directions left out) are the undirected counts, and every node
// takes part in as many graphlets either way: the directed successor rule
// finds exactly the events the undirected one finds.
TEST(DirectedCounts, FoldToTheUndirectedCounts) {
  std::mt19937_64 random(DirectedForm::kGeneratedSeed + 1);
  Pick pick(0, 1 << 20);
  int64_t graphlets = 0;
  std::size_t codesFolded = 0;
  for (int seed = 0; seed < 300; ++seed) {
    const ScratchDir dir;
    const GeneratedCase c = DirectedForm::generatedCase(random, pick, seed, dir);
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + c.description);
    Limits undirectedLimits = c.limits;
    undirectedLimits.directed = false;
    const unsigned threads = 1u + static_cast<unsigned>(seed % 4);
    const Tables directed = DirectedForm::engineCount(c.input, c.limits, true, threads, Schedule{});
    const Tables undirected = FullForm::engineCount(c.input, undirectedLimits, true, 5 - threads, Schedule{});
    GraphletCountTable folded;
    for (const auto& [code, count] : directed.counts) {
      const std::optional<std::string> undirectedCode = undirectedCodeOf(code);
      ASSERT_TRUE(undirectedCode.has_value()) << code;
      folded[*undirectedCode] += count;
      graphlets += count;
    }
    ASSERT_EQ(folded, undirected.counts);
    codesFolded += directed.counts.size() - folded.size();
    auto perNode = [](const Tables& tables) {
      std::map<int32_t, int64_t> totals;
      for (const auto& [key, count] : tables.orbits) totals[key.first] += count;
      return totals;
    };
    ASSERT_EQ(perNode(directed), perNode(undirected));
  }
  EXPECT_GT(graphlets, DirectedForm::kLeastGeneratedGraphlets);
  // Directions tell apart graphlets of one undirected shape.
  EXPECT_GT(codesFolded, 200u);
}

// ---------------------------------------------------------------------------
// The full form's ways of dividing one count: between processes, between
// threads that share time steps, take work from each other or keep parts.

// Adds the tables of one count over some root blocks into `sum`.
void addTables(const evtmotif::CountResult& result, Tables& sum) {
  EXPECT_EQ(result.status, evtmotif::CountStatus::kComplete);
  for (const auto& [code, count] : result.graphletCounts) sum.counts[code] += static_cast<int64_t>(count);
  for (const evtmotif::NodeOrbitCount& entry : result.nodeOrbitCounts) {
    sum.orbits[{entry.node, result.orbitKeys[entry.orbit]}] += static_cast<int64_t>(entry.count);
  }
}

// The limits of a share or part count: 2 to 5 nodes, 1 to 5 events, delta_t 0 to 8.
Limits drawShareLimits(std::mt19937_64& random, Pick& pick, int seed) {
  const auto n_max = static_cast<int32_t>(2 + pick(random) % 4);
  const auto k_max = static_cast<int32_t>(1 + pick(random) % 5);
  const auto delta_t = static_cast<int64_t>(pick(random) % 9);
  return {.k_max = k_max, .n_max = n_max, .delta_t = delta_t, .causal = seed % 2 == 1};
}

TEST(EngineAgainstRecursion, RootBlocksOfSeveralCountsAddUpToTheWhole) {
  // Blocks cut at random list positions (also between copies of a duplicated
  // event) and dealt to a few separate counts, as processes sharing a count do.
  std::mt19937_64 random(4711);
  Pick pick(0, 1 << 20);
  for (int seed = 0; seed < 120; ++seed) {
    testing_support::GeneratorSettings generator;
    generator.nodes = 3 + pick(random) % 8;
    generator.events = 5 + pick(random) % 60;
    generator.duplicateProbability = (pick(random) % 4) / 10.0;
    generator.timeOrdered = seed % 4 != 0;
    const ScratchDir dir;
    const std::string path = FullForm::write(dir, testing_support::generateEvents(random, generator));
    const Limits limits = drawShareLimits(random, pick, seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Tables expected = FullForm::readableCount(path, limits);

    auto network = FullForm::load(path, limits);
    const std::size_t events = network->getEventCount();
    std::vector<std::pair<std::size_t, std::size_t>> blocks;
    for (std::size_t first = 0; first < events;) {
      const std::size_t end = std::min(events, first + 1 + static_cast<std::size_t>(pick(random) % 7));
      blocks.emplace_back(first, end);
      first = end;
    }
    const int counts = 1 + seed % 3;
    Tables sum;
    for (int share = 0; share < counts; ++share) {
      std::size_t next = static_cast<std::size_t>(share);
      addTables(countRootBlocks(*network, optionsFor(limits, true, 1u + static_cast<unsigned>(seed % 3)),
                                [&](std::size_t& first, std::size_t& end) {
                                  if (next >= blocks.size()) return false;
                                  std::tie(first, end) = blocks[next];
                                  next += static_cast<std::size_t>(counts);
                                  return true;
                                }),
                sum);
    }
    // The same blocks as lists of ranges, each count visiting its own in list order.
    Tables rangesSum;
    for (int share = 0; share < counts; ++share) {
      std::vector<std::pair<std::size_t, std::size_t>> ranges;
      for (std::size_t b = static_cast<std::size_t>(share); b < blocks.size(); b += static_cast<std::size_t>(counts)) {
        ranges.push_back(blocks[b]);
      }
      addTables(countRootRanges(*network, optionsFor(limits, true, 1u + static_cast<unsigned>(seed % 4)), ranges),
                rangesSum);
    }
    ONLY_CAUSAL_EVENTS = false;
    ASSERT_EQ(sum.counts, expected.counts);
    ASSERT_EQ(sum.orbits, expected.orbits);
    ASSERT_EQ(rangesSum.counts, expected.counts);
    ASSERT_EQ(rangesSum.orbits, expected.orbits);
  }
}

// Threads sharing time steps: dense time stamps (forty events each), so that
// every thread owns events of every step.
TEST(SharedTimeSteps, ReportProgressInOrderAndStopWhereAsked) {
  std::ostringstream lines;
  for (int t = 0; t < 50; ++t) {
    for (int e = 0; e < 40; ++e) lines << 'n' << (t + e) % 11 << "\tm" << (3 * t + 5 * e) % 13 << '\t' << t << '\n';
  }
  const ScratchDir dir;
  const std::string path = dir.write("events.txt", lines.str());
  const auto network = FullForm::load(path, {.k_max = 3, .n_max = 3, .delta_t = 4});
  const evtmotif::CountOptions options{.k_max = 3, .n_max = 3, .delta_t = 4, .orbits = true, .threads = 4};
  const Schedule steps{.sharing = ThreadSharing::kTimeSteps};

  std::size_t reached = 0;
  bool inOrder = true;
  const evtmotif::CountResult complete = countGraphlets(
      *network, options,
      [&](std::size_t first, std::size_t end) {
        inOrder = inOrder && first == reached && end > first;
        reached = end;
        return true;
      },
      steps);
  EXPECT_EQ(complete.status, evtmotif::CountStatus::kComplete);
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(reached, network->events.size());
  // The threads merge every state that one thread merges, no more, no less.
  evtmotif::CountOptions oneThread = options;
  oneThread.threads = 1;
  const evtmotif::CountResult alone = countGraphlets(*network, oneThread);
  EXPECT_EQ(complete.graphletCounts, alone.graphletCounts);
  EXPECT_EQ(complete.nodeOrbitCounts, alone.nodeOrbitCounts);
  EXPECT_EQ(complete.figures.statesVisited, alone.figures.statesVisited);
  // The longest graphlets whose codes pass between threads: eight events, and a ninth at the last level.
  evtmotif::CountOptions longest = options;
  longest.k_max = 9;
  longest.n_max = 3;
  longest.orbits = false;
  const evtmotif::CountResult shared = countGraphlets(*network, longest, {}, steps);
  longest.threads = 1;
  EXPECT_EQ(shared.graphletCounts, countGraphlets(*network, longest).graphletCounts);

  // A progress call that returns false, or asks for a stop, is the last one.
  for (const bool byStop : {false, true}) {
    SCOPED_TRACE(byStop ? "stop" : "progress");
    std::stop_source stop;
    std::size_t calls = 0;
    const evtmotif::CountResult cancelled = countGraphlets(
        *network, options,
        [&](std::size_t, std::size_t) {
          if (++calls < 3) return true;
          if (!byStop) return false;
          stop.request_stop();
          return true;
        },
        steps, stop.get_token());
    EXPECT_EQ(cancelled.status, evtmotif::CountStatus::kCancelled);
    EXPECT_EQ(calls, 3u);
    EXPECT_TRUE(cancelled.graphletCounts.empty());
  }
}

// A sparse stretch, then a dense burst among a few nodes whose single roots
// hold thousands of waiting states, then a sparse stretch again: threads that
// run out of roots take a share of the burst's states from a busy thread.
std::string burstNetwork() {
  std::ostringstream lines;
  for (int t = 0; t < 300; ++t) lines << 's' << t % 17 << "\ts" << (t * 7 + 3) % 19 << '\t' << 10 * t << '\n';
  for (int e = 0; e < 120; ++e) lines << 'b' << e % 5 << "\tb" << (e * 3 + 1) % 6 << '\t' << 3000 + e / 2 << '\n';
  for (int t = 0; t < 300; ++t) lines << 's' << t % 13 << "\ts" << (t * 5 + 2) % 23 << '\t' << 3100 + 10 * t << '\n';
  return lines.str();
}

// One count of a burst on threads that take work from each other, against one thread.
void threadsThatRunOutCountTheSame(bool directed) {
  const ScratchDir dir;
  const std::string path = dir.write("events.txt", burstNetwork());
  const auto network = FullForm::load(path, {.k_max = 6, .n_max = 5, .delta_t = 20, .directed = directed});
  evtmotif::CountOptions options{.k_max = 6, .n_max = 5, .delta_t = 20, .orbits = true, .threads = 1};
  const evtmotif::CountResult alone = countGraphlets(*network, options);
  ASSERT_EQ(alone.status, evtmotif::CountStatus::kComplete);
  ASSERT_GT(alone.totalGraphlets, 1000000u);
  for (const auto& [sharing, threads] : {std::pair{ThreadSharing::kRootBlocks, 2u}, {ThreadSharing::kRootBlocks, 5u},
                                         {ThreadSharing::kRootBlocks, 9u}, {ThreadSharing::kParts, 2u},
                                         {ThreadSharing::kParts, 5u}, {ThreadSharing::kParts, 9u}}) {
    SCOPED_TRACE(std::to_string(threads) + (sharing == ThreadSharing::kParts ? " threads keeping parts" : " threads"));
    const Schedule blocks{.sharing = sharing};
    options.threads = threads;
    std::size_t reached = 0;
    bool inOrder = true;
    const evtmotif::CountResult shared = countGraphlets(
        *network, options,
        [&](std::size_t first, std::size_t end) {
          inOrder = inOrder && first == reached && end > first;
          reached = end;
          return true;
        },
        blocks);
    EXPECT_EQ(shared.status, evtmotif::CountStatus::kComplete);
    EXPECT_EQ(shared.graphletCounts, alone.graphletCounts);
    EXPECT_EQ(shared.orbitKeys, alone.orbitKeys);
    EXPECT_EQ(shared.nodeOrbitCounts, alone.nodeOrbitCounts);
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(reached, network->events.size());
  }
  // A progress call that returns false is the last one, whichever thread makes it.
  options.threads = 9;
  const Schedule blocks{.sharing = ThreadSharing::kRootBlocks};
  std::atomic<int> calls{0};
  const evtmotif::CountResult cancelled =
      countGraphlets(*network, options, [&](std::size_t, std::size_t) { return ++calls < 2; }, blocks);
  EXPECT_EQ(cancelled.status, evtmotif::CountStatus::kCancelled);
  EXPECT_EQ(calls.load(), 2);
}

TEST(SharedWork, ThreadsThatRunOutTakeRootsAndStatesAndCountTheSame) {
  for (const bool directed : {false, true}) {
    SCOPED_TRACE(directed ? "directed" : "undirected");
    threadsThatRunOutCountTheSame(directed);
  }
}

TEST(SharedWork, PartsByFirstEventsAddUpToTheWhole) {
  // Processes that each hold the whole network keep the graphlets whose first
  // events hash to them; their tables add up to the whole count's.
  std::mt19937_64 random(777);
  Pick pick(0, 1 << 20);
  for (int seed = 0; seed < 90; ++seed) {
    testing_support::GeneratorSettings generator;
    generator.nodes = 3 + pick(random) % 8;
    generator.events = 5 + pick(random) % 60;
    generator.timeOrdered = seed % 4 != 0;
    const std::string text = seed == 0 ? burstNetwork()
                                       : testing_support::eventListText(testing_support::generateEvents(random, generator));
    const ScratchDir dir;
    const std::string path = dir.write("events.txt", text);
    Limits limits = drawShareLimits(random, pick, seed);
    // Directed graphlets on every other network: parts hash their first events the same way.
    limits.directed = seed % 2 == 1;
    const auto parts = static_cast<uint32_t>(1 + seed % 4);
    const auto prefix = static_cast<uint32_t>(std::max(1, 1 + seed / 4 % std::max(1, limits.k_max - 1)));
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + std::to_string(parts) + " parts by " +
                 std::to_string(prefix) + " events, " + describe(limits));
    const Tables expected = FullForm::engineCount(path, limits, true, 1, Schedule{});
    Tables sum;
    for (uint32_t part = 0; part < parts; ++part) {
      auto network = FullForm::load(path, limits);
      const evtmotif::CountOptions options = optionsFor(limits, true, 1u + (static_cast<unsigned>(seed) + part) % 4);
      // Threads that keep parts split the process's part again.
      const ThreadSharing sharing = seed % 3 == 0   ? ThreadSharing::kTimeSteps
                                    : seed % 3 == 1 ? ThreadSharing::kParts
                                                    : ThreadSharing::kChosen;
      addTables(countGraphlets(*network, options, {}, Schedule{.sharing = sharing, .part = {part, parts, prefix}}),
                sum);
      ONLY_CAUSAL_EVENTS = false;
    }
    ASSERT_EQ(sum.counts, expected.counts);
    ASSERT_EQ(sum.orbits, expected.orbits);
  }
}

// ---------------------------------------------------------------------------
// The reduced program past the exact range.

TEST(LiteProgram, CountThatCannotBeExactWritesNothing) {
  // Two copies of a self loop at each of 33 times: every step finds 4
  // successors, so the 33-event graphlets number 2 * 4^32 = 2^65.
  const ScratchDir dir;
  std::string events;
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
  for (int event = 0; event < 31; ++event) longest += "11";
  const std::string counts = testing_support::readFile(dir.file("counts.txt"));
  EXPECT_EQ(counts.substr(counts.rfind('\n', counts.size() - 2) + 1), longest + "\t6917529027641081856\n");
}

}  // namespace
