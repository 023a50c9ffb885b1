// The fast engine against the readable one-by-one recursion, on generated
// networks with bursts, duplicate lines, hubs, equal time stamps and input out
// of time order, with and without the causal rule and orbits, on 1 to 7 threads,
// with the threads taking blocks of roots or sharing time steps.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <sstream>
#include <stop_token>
#include <string>
#include <tuple>
#include <vector>

#include "counting/graphlet_count_from_prefix.h"
#include "counting/engine/graphlet_engine.h"
#include "tests/test_support.h"

namespace {

using testing_support::ScratchDir;

struct Limits {
  int32_t n_max;
  int32_t k_max;
  int64_t delta_t;
  bool causal;
  bool directed;
};

struct Tables {
  GraphletCountTable counts;
  OrbitCountTable orbits;
};

std::unique_ptr<TemporalNetwork> load(const std::string& path, const Limits& limits) {
  ONLY_CAUSAL_EVENTS = limits.causal;
  testing::internal::CaptureStdout();
  auto network = std::make_unique<TemporalNetwork>(limits.directed, path, "\t");
  testing::internal::GetCapturedStdout();
  return network;
}

Tables readableCount(const std::string& path, const Limits& limits) {
  auto network = load(path, limits);
  Tables tables;
  for (const TEvent& event : network->getEvents()) {
    graphletCountFromPrefix(network.get(), event, {}, &tables.counts, &tables.orbits, limits.n_max,
                            limits.k_max, limits.delta_t);
  }
  ONLY_CAUSAL_EVENTS = false;
  return tables;
}

Tables engineCount(const std::string& path, const Limits& limits, bool orbits, unsigned threads,
                   const Schedule& schedule) {
  auto network = load(path, limits);
  const evtmotif::CountOptions options{.k_max = limits.k_max,
                                       .n_max = limits.n_max,
                                       .delta_t = limits.delta_t,
                                       .causal = limits.causal,
                                       .orbits = orbits,
                                       .threads = threads};
  const evtmotif::CountResult result = countGraphlets(*network, options, {}, schedule);
  ONLY_CAUSAL_EVENTS = false;
  EXPECT_EQ(result.status, evtmotif::CountStatus::kComplete);
  Tables tables;
  uint64_t total = 0;
  for (const auto& [code, count] : result.graphletCounts) {
    tables.counts[code] = static_cast<int64_t>(count);
    total += count;
  }
  EXPECT_EQ(result.totalGraphlets, total);
  for (const evtmotif::NodeOrbitCount& entry : result.nodeOrbitCounts) {
    tables.orbits[{entry.node, result.orbitKeys[entry.orbit]}] = static_cast<int64_t>(entry.count);
  }
  return tables;
}

TEST(EngineAgainstRecursion, GeneratedNetworks) {
  std::mt19937_64 random(20261221);
  std::uniform_int_distribution<int> pick(0, 1 << 20);
  int compared = 0;
  for (int seed = 0; seed < 400; ++seed) {
    testing_support::GeneratorSettings generator;
    generator.nodes = 3 + pick(random) % 10;
    generator.events = 5 + pick(random) % 45;
    generator.timeSpan = 5 + pick(random) % 60;
    generator.burstProbability = (pick(random) % 8) / 10.0;
    generator.duplicateProbability = (pick(random) % 3) / 10.0;
    generator.hubProbability = (pick(random) % 6) / 10.0;
    generator.timeOrdered = seed % 5 != 0;
    const ScratchDir dir;
    const std::string path =
        dir.write("events.txt", testing_support::eventListText(testing_support::generateEvents(random, generator)));
    const Limits limits{static_cast<int32_t>(pick(random) % 7), static_cast<int32_t>(pick(random) % 6),
                        static_cast<int64_t>(pick(random) % 9), seed % 2 == 1, seed % 7 == 3};
    SCOPED_TRACE("seed " + std::to_string(seed) + ": n " + std::to_string(limits.n_max) + " k " +
                 std::to_string(limits.k_max) + " d " + std::to_string(limits.delta_t) +
                 (limits.causal ? " causal" : "") + (limits.directed ? " directed" : "") +
                 (generator.timeOrdered ? "" : " unordered"));
    const Tables expected = readableCount(path, limits);
    const unsigned threads[] = {1, 2, 7};
    const unsigned threadCount = threads[seed % 3];
    // Threads share time steps on every other network, whatever its density.
    const ThreadSharing sharing = seed % 2 == 0 ? ThreadSharing::kTimeSteps : ThreadSharing::kChosen;
    const Tables actual =
        engineCount(path, limits, true, threadCount, Schedule{1u + static_cast<unsigned>(seed % 3), sharing});
    ASSERT_EQ(actual.counts, expected.counts);
    ASSERT_EQ(actual.orbits, expected.orbits);
    const Tables withoutOrbits = engineCount(path, limits, false, 4 - threadCount % 3, Schedule{2, sharing});
    ASSERT_EQ(withoutOrbits.counts, expected.counts);
    ASSERT_TRUE(withoutOrbits.orbits.empty());
    ++compared;
  }
  EXPECT_EQ(compared, 400);
}

// Adds the tables of one count over some root blocks into `sum`.
void addTables(const evtmotif::CountResult& result, Tables& sum) {
  EXPECT_EQ(result.status, evtmotif::CountStatus::kComplete);
  for (const auto& [code, count] : result.graphletCounts) sum.counts[code] += static_cast<int64_t>(count);
  for (const evtmotif::NodeOrbitCount& entry : result.nodeOrbitCounts) {
    sum.orbits[{entry.node, result.orbitKeys[entry.orbit]}] += static_cast<int64_t>(entry.count);
  }
}

TEST(EngineAgainstRecursion, RootBlocksOfSeveralCountsAddUpToTheWhole) {
  // Blocks cut at random list positions (also between copies of a duplicated
  // event) and dealt to a few separate counts, as processes sharing a count do.
  std::mt19937_64 random(4711);
  std::uniform_int_distribution<int> pick(0, 1 << 20);
  for (int seed = 0; seed < 120; ++seed) {
    testing_support::GeneratorSettings generator;
    generator.nodes = 3 + pick(random) % 8;
    generator.events = 5 + pick(random) % 60;
    generator.duplicateProbability = (pick(random) % 4) / 10.0;
    generator.timeOrdered = seed % 4 != 0;
    const ScratchDir dir;
    const std::string path =
        dir.write("events.txt", testing_support::eventListText(testing_support::generateEvents(random, generator)));
    const Limits limits{2 + pick(random) % 4, 1 + pick(random) % 5, static_cast<int64_t>(pick(random) % 9),
                        seed % 2 == 1, false};
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Tables expected = readableCount(path, limits);

    auto network = load(path, limits);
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
      const evtmotif::CountOptions options{.k_max = limits.k_max,
                                           .n_max = limits.n_max,
                                           .delta_t = limits.delta_t,
                                           .causal = limits.causal,
                                           .orbits = true,
                                           .threads = 1u + static_cast<unsigned>(seed % 3)};
      addTables(countRootBlocks(*network, options,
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
      const evtmotif::CountOptions options{.k_max = limits.k_max,
                                           .n_max = limits.n_max,
                                           .delta_t = limits.delta_t,
                                           .causal = limits.causal,
                                           .orbits = true,
                                           .threads = 1u + static_cast<unsigned>(seed % 4)};
      addTables(countRootRanges(*network, options, ranges), rangesSum);
    }
    ONLY_CAUSAL_EVENTS = false;
    ASSERT_EQ(sum.counts, expected.counts);
    ASSERT_EQ(sum.orbits, expected.orbits);
    ASSERT_EQ(rangesSum.counts, expected.counts);
    ASSERT_EQ(rangesSum.orbits, expected.orbits);
  }
}

TEST(EngineAgainstRecursion, LargerNetworkOnSeveralThreads) {
  // Large enough that the successor index is built by several threads too.
  std::mt19937_64 random(99);
  testing_support::GeneratorSettings generator;
  generator.nodes = 300;
  generator.events = 40000;
  generator.timeSpan = 20000;
  generator.hubProbability = 0.2;
  const ScratchDir dir;
  const std::string path =
      dir.write("events.txt", testing_support::eventListText(testing_support::generateEvents(random, generator)));
  for (const bool causal : {false, true}) {
    const Limits limits{3, 3, 40, causal, false};
    const Tables expected = readableCount(path, limits);
    for (const ThreadSharing sharing : {ThreadSharing::kRootBlocks, ThreadSharing::kTimeSteps}) {
      const Tables actual = engineCount(path, limits, true, 5, Schedule{8, sharing});
      EXPECT_EQ(actual.counts, expected.counts);
      EXPECT_EQ(actual.orbits, expected.orbits);
    }
  }
}

std::string starNetwork(int leaves) {
  std::string star;
  for (int leaf = 1; leaf <= leaves; ++leaf) {
    star += "h\tl" + std::to_string(leaf) + "\t" + std::to_string(leaf) + "\n";
    // A second contact of the same pair makes graphlets that revisit nodes.
    if (leaf % 3 == 0) star += "h\tl" + std::to_string(leaf) + "\t" + std::to_string(leaf) + "\n";
  }
  return star;
}

TEST(EngineAgainstRecursion, WideGraphletsOfMoreThanSixteenNodes) {
  const ScratchDir dir;
  const std::string path = dir.write("star.txt", starNetwork(19));
  const Limits limits{21, 20, 2, false, false};
  const Tables expected = readableCount(path, limits);
  const Tables actual = engineCount(path, limits, true, 1, Schedule{1});
  EXPECT_EQ(actual.counts, expected.counts);
  EXPECT_EQ(actual.orbits, expected.orbits);
  // The whole star: 19 events around the hub, 20 nodes.
  const bool twentyNodes = std::any_of(expected.orbits.begin(), expected.orbits.end(), [](const auto& entry) {
    return entry.first.second.size() > 3 && entry.first.second.compare(entry.first.second.size() - 3, 3, "_20") == 0;
  });
  EXPECT_TRUE(twentyNodes);
}

TEST(EngineAgainstRecursion, GraphletPastNineNodesGrowsToTheEventLimit) {
  const ScratchDir dir;
  std::string star;
  for (int leaf = 1; leaf <= 11; ++leaf) star += "h\tl" + std::to_string(leaf) + "\t" + std::to_string(leaf) + "\n";
  const std::string path = dir.write("star.txt", star);
  const Limits limits{12, 11, 1, false, false};
  const Tables expected = readableCount(path, limits);
  const Tables actual = engineCount(path, limits, true, 1, Schedule{1});
  EXPECT_EQ(actual.counts, expected.counts);
  EXPECT_EQ(actual.orbits, expected.orbits);
  // Eleven events around the hub, which holds code 2 after the exchange.
  EXPECT_EQ(expected.counts.at("1223242526272829210211212"), 1);
  EXPECT_EQ(expected.orbits.at({1, "1223242526272829210211212_2"}), 1);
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
  const Limits limits{3, 3, 4, false, false};
  const auto network = load(path, limits);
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

TEST(SharedWork, ThreadsThatRunOutTakeRootsAndStatesAndCountTheSame) {
  const ScratchDir dir;
  const std::string path = dir.write("events.txt", burstNetwork());
  const Limits limits{5, 6, 20, false, false};
  const auto network = load(path, limits);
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

TEST(SharedWork, PartsByFirstEventsAddUpToTheWhole) {
  // Processes that each hold the whole network keep the graphlets whose first
  // events hash to them; their tables add up to the whole count's.
  std::mt19937_64 random(777);
  std::uniform_int_distribution<int> pick(0, 1 << 20);
  for (int seed = 0; seed < 90; ++seed) {
    testing_support::GeneratorSettings generator;
    generator.nodes = 3 + pick(random) % 8;
    generator.events = 5 + pick(random) % 60;
    generator.timeOrdered = seed % 4 != 0;
    const std::string text = seed == 0 ? burstNetwork()
                                       : testing_support::eventListText(testing_support::generateEvents(random, generator));
    const ScratchDir dir;
    const std::string path = dir.write("events.txt", text);
    const Limits limits{2 + pick(random) % 4, 1 + pick(random) % 5, static_cast<int64_t>(pick(random) % 9),
                        seed % 2 == 1, false};
    const auto parts = static_cast<uint32_t>(1 + seed % 4);
    const auto prefix = static_cast<uint32_t>(std::max(1, 1 + seed / 4 % std::max(1, limits.k_max - 1)));
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + std::to_string(parts) + " parts by " +
                 std::to_string(prefix) + " events, k " + std::to_string(limits.k_max));
    const Tables expected = engineCount(path, limits, true, 1, Schedule{});
    Tables sum;
    for (uint32_t part = 0; part < parts; ++part) {
      auto network = load(path, limits);
      const evtmotif::CountOptions options{.k_max = limits.k_max,
                                           .n_max = limits.n_max,
                                           .delta_t = limits.delta_t,
                                           .causal = limits.causal,
                                           .orbits = true,
                                           .threads = 1u + (static_cast<unsigned>(seed) + part) % 4};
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

}  // namespace
