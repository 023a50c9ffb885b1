// Randomized reference networks and their statistics: the generator, what each
// model keeps and what it changes, and the figures of a tiny case by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "significance/code_statistics.h"
#include "significance/random_stream.h"
#include "significance/reference_models.h"
#include "significance/significance.h"
#include "significance/uint256.h"
#include "tests/test_support.h"

namespace {

using evtmotif::GraphletCount;
using evtmotif::LinkIndex;
using evtmotif::RandomStream;
using evtmotif::ReferenceModel;

TEST(RandomStream, FollowsTheReferenceAlgorithms) {
  // Published first outputs of splitmix64 from 0 and of xoshiro256** from {1, 2, 3, 4}.
  uint64_t state = 0;
  // The state is passed by reference and must move on with each call: the second call on the same
  // variable has to give the next output of the sequence, not the first one again.
  EXPECT_EQ(evtmotif::splitMix64(state), 0xE220A8397B1DCDAFULL);
  EXPECT_EQ(evtmotif::splitMix64(state), 0x6E789E6AA1B965F4ULL);
  RandomStream stream{{1, 2, 3, 4}};
  // By hand, an output is rotl(s1 * 5, 7) * 9. With s1 = 2 that is 10 * 128 * 9 = 11520. The step
  // then turns s1 into 2 ^ (3 ^ 1) = 0, which gives the 0 below, and the next step makes it
  // 262149, so 262149 * 5 * 128 * 9 = 1509978240. The second and third values therefore check the
  // state update, not just the output formula.
  EXPECT_EQ(evtmotif::nextRandom(stream), 11520u);
  EXPECT_EQ(evtmotif::nextRandom(stream), 0u);
  EXPECT_EQ(evtmotif::nextRandom(stream), 1509978240u);
}

TEST(RandomStream, DependsOnSeedAndIndexOnly) {
  auto firstDraws = [](uint64_t seed, uint64_t index) {
    RandomStream stream = evtmotif::makeRandomStream(seed, index);
    std::vector<uint64_t> draws;
    for (int i = 0; i < 4; ++i) draws.push_back(evtmotif::nextRandom(stream));
    return draws;
  };
  EXPECT_EQ(firstDraws(1, 7), firstDraws(1, 7));
  std::set<std::vector<uint64_t>> distinct;
  // The pairs are picked to collide if seed and index were merely combined: {1, 0} and {0, 1} have
  // the same sum, as do {1, 1} and {2, 0}, while {1, 1} and {0, 0} have the same exclusive or.
  // Five distinct draw lists rule out such a shortcut.
  for (const auto& [seed, index] : std::vector<std::pair<uint64_t, uint64_t>>{{1, 0}, {1, 1}, {2, 0}, {0, 1}, {0, 0}}) {
    distinct.insert(firstDraws(seed, index));
  }
  EXPECT_EQ(distinct.size(), 5u);
}

TEST(RandomStream, BoundedDrawsAreUniform) {
  RandomStream stream = evtmotif::makeRandomStream(5, 0);
  // A bound of 1 leaves 0 as the one possible value, the smallest range that can be asked for.
  EXPECT_EQ(evtmotif::randomBelow(stream, 1), 0u);
  // Past 2^63 almost half of all 64-bit values are redrawn.
  const uint64_t large = (uint64_t{1} << 63) + 1;
  for (int i = 0; i < 1000; ++i) EXPECT_LT(evtmotif::randomBelow(stream, large), large);

  std::vector<int> tally(6, 0);
  const int draws = 60000;
  for (int i = 0; i < draws; ++i) ++tally[evtmotif::randomBelow(stream, 6)];
  // The expected tally is 10000 with a standard deviation of sqrt(60000 * 1/6 * 5/6), about 91.
  // The stream is fixed by (5, 0), so the outcome is the same on each run and the tolerance cannot
  // make the test flaky.
  for (const int count : tally) EXPECT_NEAR(count, draws / 6, 400);  // about 4 standard deviations
}

TEST(RandomStream, PermutationsAreUniform) {
  std::map<std::vector<uint32_t>, int> seen;
  const int streams = 6000;
  // One permutation is taken from each of 6000 streams rather than 6000 from one stream, so this
  // also checks that the first draws of streams with neighbouring indices are spread evenly. Each
  // of the 3! = 6 orders is expected 1000 times with a standard deviation of about 29, which makes
  // 130 about 4.5 of them.
  for (int i = 0; i < streams; ++i) {
    RandomStream stream = evtmotif::makeRandomStream(3, static_cast<uint64_t>(i));
    ++seen[evtmotif::randomPermutation(stream, 3)];
  }
  // All six orders must turn up. An order that was never drawn would have no entry in the map, and
  // the loop below would pass over it without noticing.
  ASSERT_EQ(seen.size(), 6u);
  for (const auto& [permutation, count] : seen) EXPECT_NEAR(count, streams / 6, 130);
  RandomStream stream = evtmotif::makeRandomStream(3, 0);
  EXPECT_TRUE(evtmotif::randomPermutation(stream, 0).empty());
}

TEST(ReferenceModels, NamesAndBoth) {
  EXPECT_EQ(evtmotif::parseModels("times"), std::vector{ReferenceModel::kTimes});
  EXPECT_EQ(evtmotif::parseModels("links"), std::vector{ReferenceModel::kLinks});
  // The order matters as well as the content: "both" yields times before links. Names are matched
  // with their case, so "Times" gives no value instead of falling back to a model.
  EXPECT_EQ(evtmotif::parseModels("both"), (std::vector{ReferenceModel::kTimes, ReferenceModel::kLinks}));
  EXPECT_FALSE(evtmotif::parseModels("Times").has_value());
  EXPECT_FALSE(evtmotif::parseModels("").has_value());
  EXPECT_STREQ(evtmotif::modelName(ReferenceModel::kTimes), "times");
  EXPECT_STREQ(evtmotif::modelName(ReferenceModel::kLinks), "links");
}

bool networkOrder(const TEvent& a, const TEvent& b) {
  // Time decides first, then node1, then node2. Events that tie agree in all three, so the
  // unstable std::sort in generatedEvents still gives one definite sequence, and is_sorted in the
  // tests checks the order within equal times too.
  return std::tie(a.time, a.node1, a.node2) < std::tie(b.time, b.node1, b.node2);
}

// Events as a network lists them: time order, ties by node ids; undirected
// events are written smaller id first, directed ones as given.
std::vector<TEvent> generatedEvents(uint64_t seed, bool directed) {
  // The generator is seeded from the argument alone, so a failing seed named in a message can be
  // replayed. Twelve nodes have 66 unordered pairs, so 400 events have to repeat links, and the
  // time lines the models shuffle hold more than single events.
  std::mt19937_64 random(seed);
  testing_support::GeneratorSettings settings;
  settings.nodes = 12;
  settings.events = 400;
  settings.timeSpan = 300;
  std::vector<TEvent> events;
  for (const auto& e : testing_support::generateEvents(random, settings)) {
    if (directed) {
      events.push_back(TEvent{e.time, e.node1, e.node2});
    } else {
      // An event 5-2 is stored as 2-5. Without this, pairWeights, which keys on the pair as
      // written, would count one undirected link under two keys.
      events.push_back(TEvent{e.time, std::min(e.node1, e.node2), std::max(e.node1, e.node2)});
    }
  }
  // Sorting has to come after the ends are swapped, because ties in time are ranked by node1 and
  // node2 as stored.
  std::sort(events.begin(), events.end(), networkOrder);
  return events;
}

using Link = std::pair<int32_t, int32_t>;

// Both directions map to one key: 2->5 and 5->2 give {2, 5}. Tests that must tell the directions
// apart build their key from node1 and node2 instead.
Link linkOf(const TEvent& e) { return {std::min(e.node1, e.node2), std::max(e.node1, e.node2)}; }

std::multiset<int64_t> timesOf(const std::vector<TEvent>& events) {
  // A multiset keeps repeats, so two events at time 5 must still be two events at time 5 after
  // randomizing; a set would hide a lost or doubled time stamp.
  std::multiset<int64_t> times;
  for (const TEvent& e : events) times.insert(e.time);
  return times;
}

// The static multigraph: each ordered pair as written with its number of events.
std::map<Link, int> pairWeights(const std::vector<TEvent>& events) {
  std::map<Link, int> weights;
  // The key keeps the direction: three events 2->5 and one 5->2 give {2, 5}: 3 and {5, 2}: 1, so
  // turning a single event round changes the map.
  for (const TEvent& e : events) ++weights[{e.node1, e.node2}];
  return weights;
}

// Each link's time line, with the events written from the larger id marked.
using TimeLine = std::vector<std::pair<int64_t, bool>>;

std::map<Link, TimeLine> timeLines(const std::vector<TEvent>& events) {
  std::map<Link, TimeLine> lines;
  // The flag records direction relative to the link, not to particular nodes, so it stays
  // comparable when a line moves to another link. Events 3->2 at time 1 and 2->3 at time 2 give
  // link {2, 3} the line (1, true), (2, false).
  for (const TEvent& e : events) lines[linkOf(e)].emplace_back(e.time, e.node1 > e.node2);
  // Sorting by time and flag makes lines comparable whatever the order in which events with equal
  // times were met.
  for (auto& [link, line] : lines) std::sort(line.begin(), line.end());
  return lines;
}

std::multiset<TimeLine> timeLineMultiset(const std::vector<TEvent>& events) {
  std::multiset<TimeLine> lines;
  // The link is dropped and just its line is kept, so two networks compare equal when the same
  // lines are spread over the links in another way. Equal lines of different links are kept as
  // separate entries.
  for (auto& [link, line] : timeLines(events)) lines.insert(line);
  return lines;
}

std::vector<TEvent> randomized(ReferenceModel model, const std::vector<TEvent>& events, uint64_t seed,
                               uint64_t index) {
  // Called with one argument, indexLinks treats a->b and b->a as one link, for directed input as
  // well. DirectedLinksKeepTheirDirection passes true to get ordered links.
  const LinkIndex links = evtmotif::indexLinks(events);
  // A new stream is made on each call, so the result depends on the arguments alone, and calling
  // twice with the same seed and index must give equal events.
  RandomStream stream = evtmotif::makeRandomStream(seed, index);
  std::vector<TEvent> out;
  evtmotif::randomizeEvents(model, events, links, stream, out);
  return out;
}

struct ModelCase {
  std::string name;
  ReferenceModel model;
  bool directed;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in
// messages; without it, a failing parameter would be shown as raw bytes.
void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

class ModelTest : public testing::TestWithParam<ModelCase> {};

// Both models must keep the number of events, the times and the set of links. What separates them
// is the time line: the times model keeps how many events each ordered pair has but changes the
// lines, while the links model keeps the lines as a collection and changes which link holds which.
TEST_P(ModelTest, KeepsWhatTheModelSaysAndDrawsTheRest) {
  const ModelCase& c = GetParam();
  for (uint64_t seed = 1; seed <= 20; ++seed) {
    const std::vector<TEvent> events = generatedEvents(seed, c.directed);
    const std::vector<TEvent> out = randomized(c.model, events, seed, 0);
    ASSERT_EQ(out.size(), events.size());
    EXPECT_TRUE(std::is_sorted(out.begin(), out.end(), networkOrder)) << "seed " << seed;
    EXPECT_EQ(timesOf(out), timesOf(events)) << "seed " << seed;
    std::set<Link> linksBefore, linksAfter;
    for (const TEvent& e : events) linksBefore.insert(linkOf(e));
    for (const TEvent& e : out) linksAfter.insert(linkOf(e));
    EXPECT_EQ(linksAfter, linksBefore) << "seed " << seed;
    if (c.model == ReferenceModel::kTimes) {
      EXPECT_EQ(pairWeights(out), pairWeights(events)) << "seed " << seed;
      // The inequality checks matter as much as the equalities: a model that returned its input
      // unchanged would pass each of the others. They count on the draws of these twenty fixed
      // seeds really changing something.
      EXPECT_NE(timeLineMultiset(out), timeLineMultiset(events)) << "seed " << seed;
    } else {
      EXPECT_EQ(timeLineMultiset(out), timeLineMultiset(events)) << "seed " << seed;
      EXPECT_NE(timeLines(out), timeLines(events)) << "seed " << seed;
    }
    EXPECT_NE(out, events) << "seed " << seed;
    EXPECT_EQ(randomized(c.model, events, seed, 0), out) << "seed " << seed;
    // Another index must give another network. This would catch a model that used the seed but
    // ignored the index, which would make the randomizations of a run copies of each other.
    EXPECT_NE(randomized(c.model, events, seed, 1), out) << "seed " << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(significance, ModelTest,
                         testing::Values(ModelCase{"TimesUndirected", ReferenceModel::kTimes, false},
                                         ModelCase{"TimesDirected", ReferenceModel::kTimes, true},
                                         ModelCase{"LinksUndirected", ReferenceModel::kLinks, false},
                                         ModelCase{"LinksDirected", ReferenceModel::kLinks, true}),
                         [](const testing::TestParamInfo<ModelCase>& info) { return info.param.name; });

// The links of a directed network are ordered pairs: a->b hands its time line
// to another directed link, whose events then go its way; a->b and b->a are
// two links. The times model moves each pair with its direction.
TEST(ReferenceModels, DirectedLinksKeepTheirDirection) {
  // Links are numbered by first appearance: 3->2 is 0, 2->3 is 1 and 5->4 is 2, and the third
  // event goes back to 0. With unordered links the first three events would all belong to link 0.
  const std::vector<TEvent> byHand = {{1, 3, 2}, {1, 2, 3}, {2, 3, 2}, {3, 5, 4}};
  const LinkIndex handLinks = evtmotif::indexLinks(byHand, true);
  EXPECT_EQ(handLinks.ends, (std::vector<Link>{{3, 2}, {2, 3}, {5, 4}}));
  EXPECT_EQ(handLinks.linkOfEvent, (std::vector<uint32_t>{0, 1, 0, 2}));
  // Each ordered link's time line, as a multiset over the links.
  auto orderedTimeLines = [](const std::vector<TEvent>& events) {
    std::map<Link, std::vector<int64_t>> lines;
    for (const TEvent& e : events) lines[{e.node1, e.node2}].push_back(e.time);
    std::multiset<std::vector<int64_t>> all;
    for (auto& [link, line] : lines) {
      std::sort(line.begin(), line.end());
      all.insert(line);
    }
    // The two views answer different questions: the multiset shows that the same lines still
    // exist, and the map shows which ordered link holds them. The links model must keep the first
    // and change the second.
    return std::pair{all, lines};
  };
  for (uint64_t seed = 1; seed <= 20; ++seed) {
    const std::vector<TEvent> events = generatedEvents(seed, true);
    const LinkIndex links = evtmotif::indexLinks(events, true);
    RandomStream stream = evtmotif::makeRandomStream(seed, 0);
    std::vector<TEvent> out;
    evtmotif::randomizeEvents(ReferenceModel::kLinks, events, links, stream, out);
    ASSERT_EQ(out.size(), events.size());
    EXPECT_TRUE(std::is_sorted(out.begin(), out.end(), networkOrder)) << "seed " << seed;
    const auto [before, beforeByLink] = orderedTimeLines(events);
    const auto [after, afterByLink] = orderedTimeLines(out);
    EXPECT_EQ(after, before) << "seed " << seed;
    EXPECT_NE(afterByLink, beforeByLink) << "seed " << seed;
    std::set<Link> ordered, orderedAfter;
    for (const TEvent& e : events) ordered.insert({e.node1, e.node2});
    for (const TEvent& e : out) orderedAfter.insert({e.node1, e.node2});
    EXPECT_EQ(orderedAfter, ordered) << "seed " << seed;
    // The stream above has moved on, so the times model gets a new one from the same seed. `out`
    // still holds the previous result, and randomizeEvents must replace it: appending would double
    // the total weight and fail the comparison below.
    RandomStream timesStream = evtmotif::makeRandomStream(seed, 0);
    evtmotif::randomizeEvents(ReferenceModel::kTimes, events, links, timesStream, out);
    EXPECT_EQ(pairWeights(out), pairWeights(events)) << "seed " << seed;
  }
}

TEST(ReferenceModels, LinkIndexFollowsFirstEvents) {
  // Undirected ends are listed smaller id first, whichever way the first event was written, so 3-2
  // becomes {2, 3}, and 5-4 at time 3 finds link 1 made by 4-5. The last two events are not in
  // network order, which shows that numbering follows the sequence given.
  const std::vector<TEvent> events = {{1, 3, 2}, {1, 4, 5}, {2, 2, 3}, {3, 5, 4}, {3, 2, 4}};
  const LinkIndex links = evtmotif::indexLinks(events);
  EXPECT_EQ(links.ends, (std::vector<Link>{{2, 3}, {4, 5}, {2, 4}}));
  EXPECT_EQ(links.linkOfEvent, (std::vector<uint32_t>{0, 1, 0, 1, 2}));
}

TEST(ReferenceModels, EmptyAndSingleLinkNetworksStayAsTheyAre) {
  for (const ReferenceModel model : {ReferenceModel::kTimes, ReferenceModel::kLinks}) {
    EXPECT_TRUE(randomized(model, {}, 1, 0).empty());
    // With one link, shuffling the times 1, 5, 5, 9 over its events and sorting again gives the
    // same list, and there is no other link to trade time lines with. The repeated 5 also checks
    // that duplicate events survive.
    const std::vector<TEvent> oneLink = {{1, 1, 2}, {5, 1, 2}, {5, 1, 2}, {9, 1, 2}};
    EXPECT_EQ(randomized(model, oneLink, 1, 0), oneLink);
  }
}

// Worked by hand. Observed 12:5, 1212:2; three randomizations
// {12:3, 1223:1}, {12:5}, {12:7, 1212:2}.
//   12:   3 5 7 -> mean 5, sd sqrt((4+0+4)/2) = 2, z 0; >= 5 twice, <= 5 twice.
//   1212: 0 0 2 -> mean 2/3, sd sqrt((4/9+4/9+16/9)/2) = sqrt(4/3) = 1.154701,
//         z (2-2/3)/sd = 1.154701; >= 2 once, <= 2 thrice.
//   1223: 1 0 0 -> mean 1/3, sd sqrt((4/9+1/9+1/9)/2) = sqrt(1/3) = 0.577350,
//         z (0-1/3)/sd = -0.577350; >= 0 thrice, <= 0 twice.
TEST(CodeStatistics, TinyCaseByHand) {
  const std::vector<GraphletCount> observed = {{"12", 5}, {"1212", 2}};
  const std::vector<std::vector<GraphletCount>> counts = {{{"12", 3}, {"1223", 1}}, {{"12", 5}}, {{"12", 7}, {"1212", 2}}};
  std::ostringstream file;
  // Rows come in text order of the codes, so "1212" stands before "1223". A code found just in the
  // data or just in some randomizations still gets a row, with 0 standing in wherever it is
  // missing.
  evtmotif::writeSignificanceFile(evtmotif::codeStatistics(observed, counts), file);
  EXPECT_EQ(file.str(),
            "code\tobserved\tmean\tsd\tz\tp_ge\tp_le\n"
            "12\t5\t5.000000\t2.000000\t0.000000\t0.666667\t0.666667\n"
            "1212\t2\t0.666667\t1.154701\t1.154701\t0.333333\t1.000000\n"
            "1223\t0\t0.333333\t0.577350\t-0.577350\t1.000000\t0.666667\n");
}

// `file` holds the expected rows without the header, which the test puts in front.
struct NoSpreadCase {
  std::string name;
  std::vector<GraphletCount> observed;
  std::vector<std::vector<GraphletCount>> randomized;
  std::string file;
};

void PrintTo(const NoSpreadCase& c, std::ostream* os) { *os << c.name; }

class NoSpreadTest : public testing::TestWithParam<NoSpreadCase> {};

// Without spread there is no z-score: the field stays empty.
TEST_P(NoSpreadTest, LeavesZEmpty) {
  const NoSpreadCase& c = GetParam();
  std::ostringstream file;
  evtmotif::writeSignificanceFile(evtmotif::codeStatistics(c.observed, c.randomized), file);
  EXPECT_EQ(file.str(), "code\tobserved\tmean\tsd\tz\tp_ge\tp_le\n" + c.file);
}

// One randomization leaves R - 1 = 0 to divide by, so its sd is given as 0. In EqualCounts the
// code 1212 was observed once against a mean of 0, yet z stays empty: a difference without spread
// has no scale. Ties count on both sides, so code 12 has 1 for both fractions.
INSTANTIATE_TEST_SUITE_P(
    significance, NoSpreadTest,
    testing::Values(NoSpreadCase{"OneRandomization", {{"12", 4}}, {{{"12", 6}}},
                                 "12\t4\t6.000000\t0.000000\t\t1.000000\t0.000000\n"},
                    NoSpreadCase{"EqualCounts", {{"12", 4}, {"1212", 1}}, {{{"12", 4}}, {{"12", 4}}},
                                 "12\t4\t4.000000\t0.000000\t\t1.000000\t1.000000\n"
                                 "1212\t1\t0.000000\t0.000000\t\t0.000000\t1.000000\n"},
                    NoSpreadCase{"CodeOnlyInRandomizations", {}, {{{"1223", 2}}, {{"1223", 2}}},
                                 "1223\t0\t2.000000\t0.000000\t\t1.000000\t0.000000\n"}),
    [](const testing::TestParamInfo<NoSpreadCase>& info) { return info.param.name; });

TEST(CodeStatistics, HugeCountsKeepTheirMean) {
  // Two counts of 2^64 - 2 add up to 2^65 - 4. A 64-bit sum would wrap to 2^64 - 4 and give a mean
  // near 2^63, half of the right value.
  const uint64_t big = UINT64_MAX - 1;
  const std::vector<GraphletCount> observed = {{"12", big}};
  const auto statistics = evtmotif::codeStatistics(observed, {{{"12", big}}, {{"12", big}}});
  ASSERT_EQ(statistics.size(), 1u);
  EXPECT_EQ(statistics[0].mean, static_cast<double>(big));
  EXPECT_EQ(statistics[0].fractionAtLeast, 1.0);
  EXPECT_EQ(statistics[0].fractionAtMost, 1.0);
}

// Counts near 2^64 over several randomizations: the sum of their squares
// passes 2^128, and the spread (1 on either side of the mean) is still exact.
TEST(CodeStatistics, HugeCountsKeepTheirSpread) {
  const uint64_t top = UINT64_MAX;
  const std::vector<GraphletCount> observed = {{"12", top}};
  // The counts differ by 2, but doubles just below 2^64 lie 2048 apart, so top and top - 2 convert
  // to the same double. Deviations taken in floating point would all be 0; a right sd needs the
  // differences formed in integers.
  const std::vector<std::vector<GraphletCount>> counts = {
      {{"12", top}}, {{"12", top - 2}}, {{"12", top}}, {{"12", top - 2}}};
  const auto statistics = evtmotif::codeStatistics(observed, counts);
  ASSERT_EQ(statistics.size(), 1u);
  EXPECT_EQ(statistics[0].mean, static_cast<double>(top - 1));
  EXPECT_EQ(statistics[0].sd, std::sqrt(4.0 / 3.0));  // four squared deviations of 1, over R - 1 = 3
  EXPECT_EQ(statistics[0].fractionAtLeast, 0.5);
  EXPECT_EQ(statistics[0].fractionAtMost, 1.0);
}

using evtmotif::UInt128;
using evtmotif::UInt256;

UInt256 powerOfTwo(int exponent) {
  // A 128-bit value cannot be shifted by 128 or more, so larger powers are built as a product:
  // 2^200 is 2^73 * 2^127. The first factor must itself stay below 2^128, which limits the
  // exponent to the range 0 to 254.
  return exponent < 128 ? UInt256(UInt128{1} << exponent)
                        : UInt256::product(UInt128{1} << (exponent - 127), UInt128{1} << 127);
}

UInt256 sum(std::initializer_list<UInt256> terms) {
  // The sum starts from a default-constructed UInt256, which has to be zero for the total to be
  // right.
  UInt256 total;
  for (const UInt256& term : terms) total += term;
  return total;
}

TEST(UInt256, ProductsCarryAcrossEveryLimb) {
  const UInt128 all = ~UInt128{0};
  // (2^128 - 1)^2 = 2^256 - 2^129 + 1, written as its limbs' sum.
  UInt256 square = UInt256::product(all, all);
  // Adding 2^129 back to 2^256 - 2^129 + 1 gives 2^256 + 1, and arithmetic modulo 2^256 leaves 1.
  // The carry has to run through the whole upper part for that.
  square += powerOfTwo(129);
  EXPECT_EQ(square, UInt256(1));  // 2^256 wraps to 0
  // (2^128 - 1) * (2^64 - 1) multiplies out to 2^192 - 2^128 - 2^64 + 1. The positive terms are
  // summed first so that the subtraction does not go below zero.
  EXPECT_EQ(UInt256(all).times(UINT64_MAX), sum({powerOfTwo(192), UInt256(1)}) -= sum({powerOfTwo(128), powerOfTwo(64)}));
  EXPECT_EQ(UInt256::product(UInt128{1} << 100, UInt128{1} << 100), powerOfTwo(200));
}

TEST(UInt256, SubtractionBorrowsAcrossLimbs) {
  // Bits 0 to 191 are all zero here, so taking away 1 has to borrow all the way from bit 192 and
  // leave 192 ones.
  UInt256 value = powerOfTwo(192);
  value -= UInt256(1);
  // 2^192 - 1 = (2^128 - 1) * 2^64 + 2^64 - 1.
  EXPECT_EQ(value, sum({UInt256::product(~UInt128{0}, UInt128{1} << 64), UInt256(UINT64_MAX)}));
}

TEST(UInt256, DivisionGivesQuotientAndRemainder) {
  const UInt256 quotient = sum({powerOfTwo(192), powerOfTwo(100), UInt256(5)});
  // The value is put together as quotient * 1000003 + 999, with a remainder below the divisor, so
  // the expected answers are known without a second division. The product stays near 2^212 and
  // does not wrap.
  UInt256 value = quotient.times(1000003);
  value += UInt256(999);
  // divideBy returns the remainder and leaves the quotient in the object, so the order of these
  // two checks matters: before the call, `value` is still the dividend.
  EXPECT_EQ(value.divideBy(1000003), 999u);
  EXPECT_EQ(value, quotient);
  UInt256 small(17);
  // A divisor larger than the value gives quotient 0 and hands the whole value back as the
  // remainder.
  EXPECT_EQ(small.divideBy(UINT64_MAX), 17u);
  EXPECT_EQ(small, UInt256());
}

struct ToDoubleCase {
  std::string name;
  UInt256 value;
  double nearest;
};

void PrintTo(const ToDoubleCase& c, std::ostream* os) { *os << c.name; }

class UInt256ToDoubleTest : public testing::TestWithParam<ToDoubleCase> {};

TEST_P(UInt256ToDoubleTest, RoundsToNearestTiesToEven) {
  // EXPECT_EQ is needed here, since EXPECT_DOUBLE_EQ accepts results a few steps away and would
  // hide a wrong rounding. In TieToEvenUp the value lies halfway between 2^200 + 2^148, whose last
  // mantissa bit is odd, and 2^200 + 2^149, which is even and must win.
  EXPECT_EQ(GetParam().value.toDouble(), GetParam().nearest);
}

// Past 2^200 a double keeps 53 bits: its step is 2^148, so 2^147 is half a step.
INSTANTIATE_TEST_SUITE_P(
    significance, UInt256ToDoubleTest,
    testing::Values(ToDoubleCase{"Zero", UInt256(), 0.0},
                    ToDoubleCase{"Small", UInt256(12345), 12345.0},
                    ToDoubleCase{"Exact", sum({powerOfTwo(200), powerOfTwo(148)}), std::ldexp(1.0, 200) + std::ldexp(1.0, 148)},
                    ToDoubleCase{"TieToEvenDown", sum({powerOfTwo(200), powerOfTwo(147)}), std::ldexp(1.0, 200)},
                    ToDoubleCase{"TieToEvenUp", sum({powerOfTwo(200), powerOfTwo(148), powerOfTwo(147)}),
                                 std::ldexp(1.0, 200) + std::ldexp(1.0, 149)},
                    // A lowest bit far below the 128 bits read first still
                    // makes the value more than half a step up.
                    ToDoubleCase{"JustAboveTie", sum({powerOfTwo(200), powerOfTwo(147), UInt256(1)}),
                                 std::ldexp(1.0, 200) + std::ldexp(1.0, 148)},
                    ToDoubleCase{"JustBelowTie", sum({powerOfTwo(200), powerOfTwo(146), powerOfTwo(145)}),
                                 std::ldexp(1.0, 200)},
                    ToDoubleCase{"UpToAPowerOfTwo", UInt256::product(~UInt128{0}, ~UInt128{0}), std::ldexp(1.0, 256)},
                    ToDoubleCase{"Below2To128", UInt256(~UInt128{0}), std::ldexp(1.0, 128)}),
    [](const testing::TestParamInfo<ToDoubleCase>& info) { return info.param.name; });

// The statistics as one computes them with every count kept: per code the
// counts of all randomizations (0 where missing), their mean, then the squared
// deviations from it summed in randomization order.
std::vector<evtmotif::CodeStatistics> straightforwardStatistics(
    const std::vector<GraphletCount>& observed, const std::vector<std::vector<GraphletCount>>& randomized) {
  // At least one randomization is needed, since the mean divides by this number.
  const std::size_t runCount = randomized.size();
  const auto runs = static_cast<double>(runCount);
  std::map<std::string, std::pair<uint64_t, std::vector<uint64_t>>> byCode;
  for (const GraphletCount& entry : observed) byCode[entry.code] = {entry.count, std::vector<uint64_t>(runCount, 0)};
  for (std::size_t r = 0; r < runCount; ++r) {
    for (const GraphletCount& entry : randomized[r]) {
      auto& [observedCount, counts] = byCode[entry.code];
      // A code first met in a randomization has just been created by the lookup above, with
      // observed count 0 and no counts. Resizing fills its runs with zeros, including earlier ones
      // where it was absent; for a vector that already has its length this does nothing.
      counts.resize(runCount, 0);
      counts[r] = entry.count;
    }
  }
  std::vector<evtmotif::CodeStatistics> statistics;
  for (const auto& [code, figures] : byCode) {
    const auto& [observedCount, counts] = figures;
    uint64_t total = 0;
    for (const uint64_t count : counts) total += count;  // the cases keep this below 2^64
    // Whole part and remainder are converted separately: a total of 7 over 2 runs gives 3 + 1/2 =
    // 3.5. With 20000 counts below 2^40 the total can pass 2^53, where converting it directly
    // could round. The tests compare this mean with EXPECT_EQ, so even its last bit counts.
    const double mean = static_cast<double>(total / runCount) + static_cast<double>(total % runCount) / runs;
    double squares = 0;
    std::size_t atLeast = 0, atMost = 0;
    for (const uint64_t count : counts) {
      squares += (static_cast<double>(count) - mean) * (static_cast<double>(count) - mean);
      // A count equal to the observed one adds to both tallies, so the two fractions may sum to
      // more than 1.
      atLeast += count >= observedCount ? 1 : 0;
      atMost += count <= observedCount ? 1 : 0;
    }
    // This is the sample deviation, dividing by R - 1. With one run that would be 0 / 0, so 0 is
    // used instead, which also leaves z without a value below.
    const double sd = runCount > 1 ? std::sqrt(squares / (runs - 1)) : 0.0;
    std::optional<double> z;
    if (sd > 0) z = (static_cast<double>(observedCount) - mean) / sd;
    statistics.push_back({code, observedCount, mean, sd, z, static_cast<double>(atLeast) / runs,
                          static_cast<double>(atMost) / runs});
  }
  return statistics;
}

std::string significanceFile(const std::vector<evtmotif::CodeStatistics>& statistics) {
  std::ostringstream file;
  evtmotif::writeSignificanceFile(statistics, file);
  return file.str();
}

// Randomizations of codes that are always there, sometimes there, only in the
// data and only in randomizations; the counts of 1223 are below 2^bigBits.
std::vector<std::vector<GraphletCount>> drawnCounts(uint64_t seed, std::size_t runs, int bigBits) {
  std::mt19937_64 random(seed);
  std::vector<std::vector<GraphletCount>> randomized(runs);
  for (auto& counts : randomized) {
    // 12 is in each run with 30 to 50, 1212 in about half of them, and 122312 in about a tenth.
    // 1223 may be drawn as 0, so an entry with an explicit zero count occurs beside codes that are
    // simply left out; both must lead to the same figures.
    counts.push_back({"12", 30 + random() % 21});
    if (random() % 2 == 0) counts.push_back({"1212", 1 + random() % 6});
    counts.push_back({"1223", random() % (uint64_t{1} << bigBits)});
    if (random() % 10 == 0) counts.push_back({"122312", 1 + random() % 3});
    counts.push_back({"122313", 5 + random() % 3});  // its only values: 5, 6, 7
  }
  return randomized;
}

std::vector<GraphletCount> drawnObserved(int bigBits) {
  // The list pairs with drawnCounts: 1232 is drawn in no randomization, so its mean and sd are 0
  // and it has no z, while 122312 is missing here and counts as observed 0. 1223 sits at half its
  // range, 524288 for 20 bits, so both fractions get a share.
  return {{"12", 40}, {"1212", 3}, {"1223", uint64_t{1} << (bigBits - 1)}, {"122313", 6}, {"1232", 7}};
}

struct KeptCountsCase {
  std::size_t runs;
  int bigBits;
  // Past about 2^33 six decimals of an sd go below a double's precision, where
  // deviations summed one by one and exact sums may write different digits.
  bool sameFile;
};

TEST(CodeStatistics, MatchTheFiguresOfEveryCountKept) {
  // One run tests the missing spread, two the smallest sample that has one, and 20000 the build-up
  // of long sums.
  for (const KeptCountsCase& c : {KeptCountsCase{1, 20, true}, KeptCountsCase{2, 20, true},
                                  KeptCountsCase{20000, 20, true}, KeptCountsCase{20000, 40, false}}) {
    const std::vector<GraphletCount> observed = drawnObserved(c.bigBits);
    // The number of runs also serves as the seed, so each case draws the same counts every time.
    const auto randomized = drawnCounts(c.runs, c.runs, c.bigBits);
    const auto expected = straightforwardStatistics(observed, randomized);
    const auto statistics = evtmotif::codeStatistics(observed, randomized);
    const std::string where = std::to_string(c.runs) + " randomizations, counts below 2^" + std::to_string(c.bigBits);
    ASSERT_EQ(statistics.size(), expected.size()) << where;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(expected[i].code + ", " + where);
      EXPECT_EQ(statistics[i].code, expected[i].code);
      EXPECT_EQ(statistics[i].observed, expected[i].observed);
      EXPECT_EQ(statistics[i].mean, expected[i].mean);
      // The deviations summed one by one round a little on the way; the
      // exact sums differ from them in the last bits only.
      EXPECT_NEAR(statistics[i].sd, expected[i].sd, 1e-13 * expected[i].sd);
      // Both sides must agree on whether there is a z-score before either is dereferenced, so a
      // mismatch has to end the test here.
      ASSERT_EQ(statistics[i].z.has_value(), expected[i].z.has_value());
      if (expected[i].z) {
        EXPECT_NEAR(*statistics[i].z, *expected[i].z, 1e-13 * std::abs(*expected[i].z));
      }
      EXPECT_EQ(statistics[i].fractionAtLeast, expected[i].fractionAtLeast);
      EXPECT_EQ(statistics[i].fractionAtMost, expected[i].fractionAtMost);
    }
    if (c.sameFile) {
      EXPECT_EQ(significanceFile(statistics), significanceFile(expected)) << where;
    }
  }
}

// Randomizations dealt to accumulators at random and merged in either order
// give the very figures of one accumulator fed in randomization order.
TEST(CodeStatistics, SameFiguresWhateverTheOrderOfAddingAndMerging) {
  const std::vector<GraphletCount> observed = drawnObserved(40);
  const auto randomized = drawnCounts(5, 3000, 40);
  const auto inOrder = evtmotif::codeStatistics(observed, randomized);
  std::mt19937_64 random(9);
  // Each part starts from the same observed counts and sees a different share of the runs. A rare
  // code such as 122312 may be missing from many runs of a part, and merging still has to count
  // those runs as zeros.
  std::vector<evtmotif::CodeStatisticsAccumulator> parts(3, evtmotif::CodeStatisticsAccumulator(observed));
  std::vector<std::size_t> order(randomized.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), random);
  for (const std::size_t r : order) parts[random() % parts.size()].add(randomized[r]);
  // The same parts are merged twice, so merge must leave its argument unchanged; otherwise the
  // second order would start from altered parts.
  for (const std::vector<std::size_t>& mergeOrder : {std::vector<std::size_t>{0, 1, 2}, {2, 0, 1}}) {
    evtmotif::CodeStatisticsAccumulator all(observed);
    for (const std::size_t part : mergeOrder) all.merge(parts[part]);
    EXPECT_EQ(all.randomizations(), randomized.size());
    // The comparison is exact, with no tolerance. Floating-point sums built up run by run would
    // depend on the order of adding and could differ in their last bits.
    EXPECT_TRUE(all.statistics() == inOrder);
  }
  // Without a randomization there is nothing to compare with, so the result is empty even though
  // observed codes were given.
  EXPECT_TRUE(evtmotif::CodeStatisticsAccumulator(observed).statistics().empty());
}

}  // namespace

namespace {

using evtmotif::CountStatus;
using evtmotif::SignificanceOptions;
using evtmotif::SignificanceResult;

std::unique_ptr<TemporalNetwork> generatedNetwork(uint64_t seed, int events, int64_t timeSpan) {
  std::mt19937_64 random(seed);
  testing_support::GeneratorSettings settings;
  settings.nodes = 10;
  settings.events = events;
  settings.timeSpan = timeSpan;
  std::vector<evtmotif::LabelledEvent> labelled;
  for (const auto& e : testing_support::generateEvents(random, settings)) {
    labelled.push_back({std::to_string(e.node1), std::to_string(e.node2), e.time});
  }
  return evtmotif::fromEvents(labelled, false, [](std::string_view) {});
}

SignificanceOptions optionsFor(uint32_t randomizations, std::vector<ReferenceModel> models, unsigned threads,
                               unsigned concurrent) {
  SignificanceOptions options;
  options.count = {.k_max = 3, .n_max = 3, .delta_t = 6, .threads = threads};
  options.randomizations = randomizations;
  options.models = std::move(models);
  // The seed is fixed, so calls that differ just in threads or concurrent counts draw the same
  // networks and can be compared for equality.
  options.seed = 42;
  options.concurrentCounts = concurrent;
  return options;
}

const std::vector<ReferenceModel> kBothModels = {ReferenceModel::kTimes, ReferenceModel::kLinks};

TEST(Significance, SameResultsWhateverTheThreadsAndConcurrentCounts) {
  const auto network = generatedNetwork(7, 300, 400);
  const SignificanceResult one = evtmotif::significance(*network, optionsFor(12, kBothModels, 1, 1));
  ASSERT_EQ(one.status, CountStatus::kComplete);
  ASSERT_EQ(one.models.size(), 2u);
  EXPECT_EQ(one.models[0].model, ReferenceModel::kTimes);
  EXPECT_EQ(one.models[1].model, ReferenceModel::kLinks);
  EXPECT_FALSE(one.models[0].codes.empty());
  // The observed counts must equal those of a plain count with the same limits. Of these options
  // just the `count` member is used, so the empty model list has no effect here.
  EXPECT_EQ(one.observed.graphletCounts, evtmotif::count(*network, optionsFor(1, {}, 1, 0).count).graphletCounts);
  for (const auto& [threads, concurrent] : std::vector<std::pair<unsigned, unsigned>>{{5, 3}, {4, 0}, {7, 7}}) {
    const SignificanceResult many = evtmotif::significance(*network, optionsFor(12, kBothModels, threads, concurrent));
    EXPECT_EQ(many.observed.graphletCounts, one.observed.graphletCounts);
    ASSERT_EQ(many.models.size(), 2u);
    for (std::size_t m = 0; m < 2; ++m) EXPECT_TRUE(many.models[m].codes == one.models[m].codes) << threads;
  }
}

// Randomization i of each model is the network drawn from stream (seed, i),
// whichever models run beside it.
TEST(Significance, ComparesWithTheNetworksDrawnFromSeedAndIndex) {
  const auto network = generatedNetwork(11, 200, 300);
  const SignificanceOptions options = optionsFor(3, kBothModels, 3, 2);
  const SignificanceResult result = evtmotif::significance(*network, options);
  ASSERT_EQ(result.status, CountStatus::kComplete);
  const LinkIndex links = evtmotif::indexLinks(network->events);
  for (std::size_t m = 0; m < kBothModels.size(); ++m) {
    std::vector<std::vector<evtmotif::GraphletCount>> counts;
    for (uint64_t i = 0; i < options.randomizations; ++i) {
      // The stream restarts from (seed, i) for each model, so randomization i of both models
      // begins with the same random numbers.
      RandomStream stream = evtmotif::makeRandomStream(options.seed, i);
      std::vector<TEvent> events;
      evtmotif::randomizeEvents(kBothModels[m], network->events, links, stream, events);
      counts.push_back(evtmotif::count(*evtmotif::withEvents(*network, events), options.count).graphletCounts);
    }
    const auto expected = evtmotif::codeStatistics(result.observed.graphletCounts, counts);
    EXPECT_TRUE(result.models[m].codes == expected) << evtmotif::modelName(kBothModels[m]);
    // Running one model alone must give the same figures. If the index ran on across models, the
    // links model would use 3, 4, 5 in the joint run but 0, 1, 2 alone, and its results would
    // differ.
    SignificanceOptions single = options;
    single.models = {kBothModels[m]};
    EXPECT_TRUE(evtmotif::significance(*network, single).models.at(0).codes == expected);
  }
}

// With every time stamp equal no event follows another: every randomization
// has the data's single code with the data's count, so there is no spread.
TEST(Significance, EqualTimeStampsGiveNoZScore) {
  // Trading times or whole time lines changes nothing when each stamp is 7, so all five
  // randomizations count code 12 five times: mean 5, sd 0, no z, and both fractions 1 because each
  // run ties with the data.
  const auto network = evtmotif::fromEvents(
      {{"a", "b", 7}, {"b", "c", 7}, {"a", "b", 7}, {"c", "d", 7}, {"d", "a", 7}}, false, [](std::string_view) {});
  const SignificanceResult result = evtmotif::significance(*network, optionsFor(5, kBothModels, 2, 0));
  ASSERT_EQ(result.status, CountStatus::kComplete);
  for (const auto& model : result.models) {
    ASSERT_EQ(model.codes.size(), 1u);
    EXPECT_TRUE(model.codes[0] == (evtmotif::CodeStatistics{"12", 5, 5.0, 0.0, std::nullopt, 1.0, 1.0}));
  }
}

TEST(Significance, ProgressCountsEveryRandomizationAndCanCancel) {
  const auto network = generatedNetwork(3, 100, 200);
  std::vector<std::size_t> seen;
  const SignificanceResult all = evtmotif::significance(
      *network, optionsFor(4, kBothModels, 3, 0), [&](std::size_t finished, std::size_t total) {
        // The total covers all models together: 4 randomizations for each of 2 models.
        EXPECT_EQ(total, 8u);
        // The vector is filled without a lock, and the values must come as 1 to 8 without gap or
        // repeat. The test thus relies on progress calls being made one at a time, even with three
        // threads counting.
        seen.push_back(finished);
        return true;
      });
  EXPECT_EQ(all.status, CountStatus::kComplete);
  EXPECT_EQ(seen, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6, 7, 8}));

  const SignificanceResult cancelled = evtmotif::significance(
      *network, optionsFor(50, kBothModels, 2, 0), [](std::size_t finished, std::size_t) { return finished < 2; });
  EXPECT_EQ(cancelled.status, CountStatus::kCancelled);
  EXPECT_TRUE(cancelled.models.empty());
}

TEST(Significance, AStopRequestCancelsTheCountsUnderWay) {
  const auto network = generatedNetwork(5, 300, 400);
  std::stop_source early;
  // The stop is requested before the run begins, so a token that is already set must be honoured
  // too, here with an empty progress callback.
  early.request_stop();
  const SignificanceResult before =
      evtmotif::significance(*network, optionsFor(4, kBothModels, 2, 0), {}, early.get_token());
  EXPECT_EQ(before.status, CountStatus::kCancelled);
  EXPECT_TRUE(before.models.empty());

  // A request from another thread while counts run: the progress callback
  // goes on saying yes, so only the request can end the run early.
  std::stop_source midway;
  std::size_t seen = 0;
  const SignificanceResult during = evtmotif::significance(
      *network, optionsFor(100000, kBothModels, 2, 2),
      [&](std::size_t finished, std::size_t) {
        seen = finished;
        // Joining inside the callback makes sure the request has been made before the callback
        // returns, and that the thread is done with `midway` by then.
        if (finished == 3) std::thread([&midway] { midway.request_stop(); }).join();
        return true;
      },
      midway.get_token());
  EXPECT_EQ(during.status, CountStatus::kCancelled);
  EXPECT_TRUE(during.models.empty());
  // Counts already under way may still finish after the request at 3, so the bound leaves some
  // room while staying far below the 200000 randomizations asked for.
  EXPECT_LT(seen, 10u);
}

TEST(Significance, RefusesNoRandomizationsAndNoModels) {
  const auto network = generatedNetwork(3, 50, 100);
  // Either kind of empty request is refused with an exception, so a caller does not get a result
  // that looks complete but holds no statistics.
  EXPECT_THROW(evtmotif::significance(*network, optionsFor(0, kBothModels, 1, 0)), std::invalid_argument);
  EXPECT_THROW(evtmotif::significance(*network, optionsFor(3, {}, 1, 0)), std::invalid_argument);
}

}  // namespace
