// Estimated counts from a sample of blocks of roots, against exact counts.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "api/evtmotif.h"
#include "counting/engine/estimate_engine.h"
#include "tests/test_support.h"

namespace {

std::unique_ptr<TemporalNetwork> generatedNetwork(uint64_t seed, int events, int nodes, int64_t timeSpan,
                                                  bool directed = false) {
  std::mt19937_64 random(seed);
  testing_support::GeneratorSettings generator;
  generator.nodes = nodes;
  generator.events = events;
  generator.timeSpan = timeSpan;
  std::vector<evtmotif::LabelledEvent> labelled;
  for (const testing_support::GeneratedEvent& e : testing_support::generateEvents(random, generator)) {
    labelled.push_back({std::to_string(e.node1), std::to_string(e.node2), e.time});
  }
  return evtmotif::fromEvents(labelled, directed, [](std::string_view) {});
}

std::map<std::string, double> exactCounts(const TemporalNetwork& network, const evtmotif::CountOptions& options) {
  std::map<std::string, double> counts;
  for (const evtmotif::GraphletCount& entry : evtmotif::count(network, options).graphletCounts) {
    counts[entry.code] = static_cast<double>(entry.count);
  }
  return counts;
}

// Over many seeds, the mean of each code's estimates lies within a few
// standard errors of its exact count, and the variance the estimate reports
// for the total matches the spread of the totals. An estimate that weighs
// kept blocks by the fraction instead of their own probability, or leaves a
// class of blocks out, is off by far more than that on these networks, whose
// bursts make the blocks' probabilities differ widely.
TEST(Estimate, IsUnbiasedAndReportsItsOwnErrorOnGeneratedNetworks) {
  constexpr int kSeeds = 400;
  for (uint64_t network = 0; network < 4; ++network) {
    const auto generated = generatedNetwork(100 + network, 600, 8 + static_cast<int>(network) * 3, 900);
    const evtmotif::CountOptions options{.k_max = 3 + static_cast<int32_t>(network % 2), .n_max = 4,
                                         .delta_t = 6 + static_cast<int64_t>(network), .causal = network == 2,
                                         .threads = 2};
    const double fraction = network == 3 ? 0.05 : network == 2 ? 0.6 : 0.25;
    SCOPED_TRACE("network " + std::to_string(network));
    const std::map<std::string, double> exact = exactCounts(*generated, options);
    double exactTotal = 0;
    for (const auto& [code, count] : exact) exactTotal += count;
    std::map<std::string, std::pair<double, double>> sums;  // code -> sum, sum of squares of the estimates
    double totalSum = 0, totalSquares = 0, reportedVariance = 0;
    for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
      const evtmotif::EstimateResult result = evtmotif::estimate(*generated, options, fraction, seed);
      ASSERT_EQ(result.status, evtmotif::CountStatus::kComplete);
      ASSERT_LT(result.blocksCounted, result.blocks);
      // The bursts' blocks are split into parts: more units than blocks of four roots.
      if (seed == 1) {
        EXPECT_GT(result.blocks, (generated->events.size() + 3) / 4);
      }
      for (const evtmotif::GraphletEstimate& row : result.rows) {
        ASSERT_TRUE(exact.count(row.code)) << row.code;
        ASSERT_LE(row.low, row.estimate);
        ASSERT_LE(row.estimate, row.high);
        sums[row.code].first += row.estimate;
        sums[row.code].second += row.estimate * row.estimate;
      }
      totalSum += result.totalEstimate;
      totalSquares += result.totalEstimate * result.totalEstimate;
      reportedVariance += result.totalSe * result.totalSe;
    }
    for (const auto& [code, count] : exact) {
      const auto [sum, squares] = sums[code];
      const double mean = sum / kSeeds;
      const double sd = std::sqrt(std::max(0.0, squares / kSeeds - mean * mean));
      EXPECT_LE(std::abs(mean - count), 4.5 * sd / std::sqrt(double{kSeeds}) + 1e-9 * count) << code;
    }
    const double totalMean = totalSum / kSeeds;
    const double spread = totalSquares / kSeeds - totalMean * totalMean;
    EXPECT_NEAR(totalMean, exactTotal, 4 * std::sqrt(spread / kSeeds));
    EXPECT_GT(reportedVariance / kSeeds, 0.7 * spread);
    EXPECT_LT(reportedVariance / kSeeds, 1.4 * spread);
  }
}

// All of the work is the exact count: every block kept for sure, no error.
TEST(Estimate, OfTheWholeWorkIsTheExactCount) {
  for (uint64_t network = 0; network < 8; ++network) {
    const auto generated = generatedNetwork(7 + network, 120, 6, 100, /*directed=*/network >= 5);
    const evtmotif::CountOptions options{.k_max = 2 + static_cast<int32_t>(network % 3), .n_max = 3,
                                         .delta_t = 5, .causal = network % 2 == 1,
                                         .threads = 1 + static_cast<unsigned>(network)};
    const evtmotif::CountResult exact = evtmotif::count(*generated, options);
    const evtmotif::EstimateResult result = evtmotif::estimate(*generated, options, 1, 5);
    ASSERT_EQ(result.rows.size(), exact.graphletCounts.size());
    for (std::size_t i = 0; i < result.rows.size(); ++i) {
      const auto count = static_cast<double>(exact.graphletCounts[i].count);
      EXPECT_EQ(result.rows[i], (evtmotif::GraphletEstimate{exact.graphletCounts[i].code, count, 0, count, count}));
    }
    EXPECT_EQ(result.totalEstimate, static_cast<double>(exact.totalGraphlets));
    EXPECT_EQ(result.totalRelativeSe, 0);
    EXPECT_EQ(result.rootsCounted, generated->events.size());
    EXPECT_EQ(result.roots, generated->events.size());
  }
}

// The blocks and the draws depend on the roots and the seed alone.
TEST(Estimate, TheSameSeedGivesTheSameResultOnAnyNumberOfThreads) {
  const auto generated = generatedNetwork(3, 800, 12, 600);
  evtmotif::CountOptions options{.k_max = 4, .n_max = 4, .delta_t = 8, .threads = 1};
  const evtmotif::EstimateResult one = evtmotif::estimate(*generated, options, 0.1, 42);
  ASSERT_FALSE(one.rows.empty());
  for (unsigned threads : {2u, 3u, 8u}) {
    options.threads = threads;
    const evtmotif::EstimateResult many = evtmotif::estimate(*generated, options, 0.1, 42);
    EXPECT_EQ(many.rows, one.rows) << threads;
    EXPECT_EQ(many.totalEstimate, one.totalEstimate);
    EXPECT_EQ(many.totalSe, one.totalSe);
    EXPECT_EQ(many.rootsCounted, one.rootsCounted);
  }
  EXPECT_NE(evtmotif::estimate(*generated, options, 0.1, 43).rows, one.rows);
}

// The interval's low end is never below what the sample counted (a code in
// the rows has at least one graphlet), nor below the normal interval's; where
// it is what the sample counted, it is no more than the exact count: a unit
// drawn twice was counted once.
TEST(Estimate, IntervalsStartNoLowerThanTheGraphletsCounted) {
  const auto generated = generatedNetwork(11, 500, 10, 500);
  const evtmotif::CountOptions options{.k_max = 3, .n_max = 3, .delta_t = 10, .threads = 2};
  const std::map<std::string, double> exact = exactCounts(*generated, options);
  for (const double fraction : {0.05, 0.7}) {
    for (uint64_t seed = 1; seed <= 20; ++seed) {
      const evtmotif::EstimateResult result = evtmotif::estimate(*generated, options, fraction, seed);
      for (const evtmotif::GraphletEstimate& row : result.rows) {
        EXPECT_GE(row.low, 1) << row.code;
        EXPECT_GE(row.low, row.estimate - merged_state::kInterval95 * row.se) << row.code;
        EXPECT_LE(row.low, row.estimate) << row.code;
        // Raised to the graphlets counted: those are no more than the exact count.
        if (row.low > row.estimate - merged_state::kInterval95 * row.se + 1e-9 * row.estimate) {
          EXPECT_LE(row.low, exact.at(row.code)) << row.code << " seed " << seed << " fraction " << fraction;
        }
        EXPECT_NEAR(row.high - row.estimate, merged_state::kInterval95 * row.se, 1e-6 * row.high);
      }
    }
  }
}

// The probabilities keep the asked share of the cost, grow with the cost, and
// are 1 for the blocks that would pass 1.
TEST(Estimate, ProbabilitiesKeepTheAskedShareOfTheCost) {
  std::vector<double> costs;
  std::mt19937_64 random(5);
  std::lognormal_distribution<double> skewed(2, 2.5);
  for (int i = 0; i < 5000; ++i) costs.push_back(1 + skewed(random));
  double total = 0;
  for (double cost : costs) total += cost;
  for (const double fraction : {0.001, 0.01, 0.1, 0.5, 0.99}) {
    for (const double exponent : {0.5, 1.0}) {
      const std::vector<uint32_t> classes = merged_state::probabilityClasses(costs, fraction, exponent);
      double kept = 0;
      for (std::size_t i = 0; i < costs.size(); ++i) {
        kept += merged_state::classProbability(classes[i]) * costs[i];
        for (std::size_t j = 0; j < 50; ++j) {
          if (costs[j] > costs[i]) {
            EXPECT_LE(classes[j], classes[i]);
          }
        }
      }
      // Classes are 2^(1/8) apart: rounding moves the share by at most 2^(1/16).
      EXPECT_NEAR(kept / total, fraction, 0.045 * fraction) << fraction << " " << exponent;
    }
  }
  EXPECT_EQ(merged_state::probabilityClasses(costs, 1, 0.5), std::vector<uint32_t>(costs.size(), 0));
}

// A successor source over a list of events in time order: every later event
// within delta_t that shares a node with the current one.
class ListSource {
 public:
  struct Successor {
    uint32_t slot;
    int32_t shared;
    int32_t other;
  };
  using Scratch = int;
  static constexpr uint32_t kSlotsPerRoot = 1;

  ListSource(std::vector<std::array<int64_t, 3>> events, int64_t delta_t) : events_(std::move(events)), delta_t_(delta_t) {}
  std::size_t uniqueEventCount() const { return events_.size(); }
  int64_t timeOf(std::size_t u) const { return events_[u][0]; }
  std::pair<uint32_t, uint32_t> rootNodes(std::size_t u) const {
    return {static_cast<uint32_t>(events_[u][1]), static_cast<uint32_t>(events_[u][2])};
  }
  Scratch makeScratch() const { return 0; }
  void successors(uint32_t slot, std::vector<Successor>& out, Scratch&) const {
    const auto& [time, a, b] = events_[slot];
    for (std::size_t v = slot + 1; v < events_.size() && events_[v][0] <= time + delta_t_; ++v) {
      if (events_[v][0] == time) continue;
      for (const int64_t shared : {a, b}) {
        const int64_t other = events_[v][1] == shared ? events_[v][2] : events_[v][2] == shared ? events_[v][1] : -1;
        if (other >= 0) {
          out.push_back({static_cast<uint32_t>(v), static_cast<int32_t>(shared), static_cast<int32_t>(other)});
          break;
        }
      }
    }
  }

 private:
  std::vector<std::array<int64_t, 3>> events_;
  int64_t delta_t_;
};

// The chains of up to `events` events from `u` with at most `newNodes` nodes
// outside the event before, one by one.
double chainsFrom(const ListSource& source, uint32_t u, int32_t events, int32_t newNodes) {
  double chains = 1;
  if (events == 1) return chains;
  std::vector<ListSource::Successor> successors;
  int scratch = 0;
  source.successors(u, successors, scratch);
  const auto [a, b] = source.rootNodes(u);
  for (const ListSource::Successor& next : successors) {
    const bool added = static_cast<uint32_t>(next.other) != a && static_cast<uint32_t>(next.other) != b;
    if (added && newNodes == 0) continue;
    chains += chainsFrom(source, next.slot, events - 1, newNodes - (added ? 1 : 0));
  }
  return chains;
}

// The cost that weighs the sample: chains within the node limit, worked out
// from the last event back over a ring of the events within delta_t ahead,
// equal to the chains one by one (bursts at one time, long gaps, a window
// longer than the ring's first guess).
TEST(Estimate, CostsAreTheChainsWithinTheNodeLimit) {
  std::mt19937_64 random(17);
  for (const int64_t delta_t : {1, 3, 40}) {
    std::vector<std::array<int64_t, 3>> events;
    for (int64_t time = 0; events.size() < 300; time += random() % 4 == 0 ? 25 : static_cast<int64_t>(random() % 2)) {
      const int64_t a = static_cast<int64_t>(random() % 7);
      const int64_t b = (a + 1 + static_cast<int64_t>(random() % 6)) % 7;
      events.push_back({time, a, b});
    }
    const ListSource source(events, delta_t);
    for (const auto& [k_max, n_max] : {std::pair{1, 2}, {3, 2}, {4, 3}, {5, 4}, {5, 9}}) {
      const std::vector<double> costs = merged_state::chainCounts(source, k_max, n_max, delta_t);
      for (uint32_t u = 0; u < events.size(); ++u) {
        ASSERT_EQ(costs[u], chainsFrom(source, u, k_max, std::min(n_max - 2, k_max - 1)))
            << "delta_t " << delta_t << " k " << k_max << " n " << n_max << " root " << u;
      }
    }
  }
}

TEST(EstimatesFile, WritesTheHeaderAndSixDecimals) {
  evtmotif::EstimateResult result;
  result.rows = {{"12", 125773, 0, 125773, 125773}, {"1213", 2.5e10, 1234.56789, 1e10, 2.50000024e10}};
  std::ostringstream out;
  writeEstimatesFile(result, out);
  EXPECT_EQ(out.str(),
            "code\testimate\tse\tlow\thigh\n"
            "12\t125773.000000\t0.000000\t125773.000000\t125773.000000\n"
            "1213\t25000000000.000000\t1234.567890\t10000000000.000000\t25000002400.000000\n");
  EXPECT_EQ(evtmotif::estimatesFileName("dir/out", 3, 4, 10, false), "dir/out_destimates_3_4_10.txt");
  EXPECT_EQ(evtmotif::estimatesFileName("out", 3, 4, 10, true), "out_dcestimates_3_4_10.txt");
  EXPECT_EQ(evtmotif::estimatesFileName("out", 3, 4, 10, true, true), "out_dDcestimates_3_4_10.txt");
}

}  // namespace
