/*
 * Checks that graphlets, given as sequences of node-pair events, turn into the expected digit
 * strings and node-to-code maps. New nodes take the next free code, and each event appends two
 * codes to the string. The undirected encoder writes the smaller code first and may exchange codes
 * 1 and 2 when a third node arrives, while the directed one keeps source before target. Both are
 * run over whole sequences and one event at a time, feeding each result back in as the next
 * prefix, and the two ways must agree.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "encoding/graphlet_encoding.h"

namespace {

using Codes = std::map<int32_t, int32_t>;

TEST(EncodeFromPrefix, WorkedExampleStepByStep) {
  struct Step {
    TEvent event;
    std::string encoding;
    Codes codes;
  };
  // In the third step node 9 joins node 7, which holds code 1, so 4 and 7 exchange codes and the
  // event is written 23 instead of 13. The earlier 1212 stays valid because both of its events
  // join codes 1 and 2. The last step also joins codes 1 and 3, but both nodes are known by then,
  // so nothing is exchanged.
  const std::vector<Step> steps = {
      {{10, 7, 4}, "12", {{4, 2}, {7, 1}}},
      {{12, 4, 7}, "1212", {{4, 2}, {7, 1}}},
      {{15, 7, 9}, "121223", {{4, 1}, {7, 2}, {9, 3}}},
      {{16, 9, 5}, "12122334", {{4, 1}, {5, 4}, {7, 2}, {9, 3}}},
      {{18, 4, 9}, "1212233413", {{4, 1}, {5, 4}, {7, 2}, {9, 3}}},
  };
  encoding_nodeCodes encoding;
  for (const Step& step : steps) {
    // This copy is needed because encoding is overwritten next; encoding the same event from it
    // again must give the same string.
    const encoding_nodeCodes before = encoding;
    encoding = encodeGraphletFromPrefix(encoding, step.event);
    EXPECT_EQ(encoding.encoding, step.encoding);
    EXPECT_EQ(encoding.nodeCodes, step.codes);
    EXPECT_EQ(encodeGraphletFromPrefix(before, step.event).encoding, step.encoding);
  }
}

TEST(EncodeFromPrefix, ThirdNodeOnCodeTwoNeedsNoExchange) {
  encoding_nodeCodes e = encodeGraphletFromPrefix({}, {10, 7, 4});
  e = encodeGraphletFromPrefix(e, {12, 4, 7});
  e = encodeGraphletFromPrefix(e, {15, 4, 9});
  EXPECT_EQ(e.encoding, "121223");
  EXPECT_EQ(e.nodeCodes, (Codes{{4, 2}, {7, 1}, {9, 3}}));
}

TEST(EncodeFromPrefix, KnownNodesJoiningCodesOneAndThreeExchangeNothing) {
  encoding_nodeCodes e = encodeGraphlet({{1, 1, 2}, {2, 2, 3}});
  EXPECT_EQ(e.nodeCodes, (Codes{{1, 1}, {2, 2}, {3, 3}}));
  // Node 3 has code 3 and node 1 has code 1, so the pair is written 13 although the event names
  // node 3 first.
  e = encodeGraphletFromPrefix(e, {3, 3, 1});
  EXPECT_EQ(e.encoding, "122313");
  EXPECT_EQ(e.nodeCodes, (Codes{{1, 1}, {2, 2}, {3, 3}}));
}

TEST(EncodeFromPrefix, SelfLoopGivesOneCodeWrittenTwice) {
  const encoding_nodeCodes e = encodeGraphletFromPrefix({}, {1, 5, 5});
  EXPECT_EQ(e.encoding, "11");
  EXPECT_EQ(e.nodeCodes, (Codes{{5, 1}}));
}

TEST(EncodeFromPrefix, CodesFromTenUpwardUseAllTheirDigits) {
  // A star around node 100: each new leaf gets the next code.
  std::vector<TEvent> star;
  // Node 100 starts with code 1 and moves to 2 when leaf 2 arrives, leaving leaf 1 with code 1.
  // From then on a leaf's code is its number plus one, so leaf 9 adds 210 and leaf 11 adds 212.
  for (int32_t leaf = 1; leaf <= 11; ++leaf) star.push_back({leaf, 100, leaf});
  const encoding_nodeCodes e = encodeGraphlet(star);
  EXPECT_EQ(e.encoding, "1223242526272829210211212");
  EXPECT_EQ(e.nodeCodes.at(100), 2);
  EXPECT_EQ(e.nodeCodes.at(11), 12);
}

TEST(EncodeWhole, DocumentedSequences) {
  // The two sequences share a string but not a map: node 9 joins code 1 in the first, forcing the
  // exchange, and code 2 in the second.
  const encoding_nodeCodes first = encodeGraphlet({{1, 7, 4}, {2, 4, 7}, {3, 7, 9}});
  const encoding_nodeCodes second = encodeGraphlet({{1, 7, 4}, {2, 4, 7}, {3, 4, 9}});
  EXPECT_EQ(first.encoding, "121223");
  EXPECT_EQ(second.encoding, "121223");
  EXPECT_EQ(first.nodeCodes, (Codes{{4, 1}, {7, 2}, {9, 3}}));
  EXPECT_EQ(second.nodeCodes, (Codes{{4, 2}, {7, 1}, {9, 3}}));
  EXPECT_TRUE(encodeGraphlet({}).encoding.empty());
  EXPECT_TRUE(getGraphletNodes({}).empty());
  EXPECT_FALSE(containsNode(3, {}));
}

TEST(EncodeWhole, EqualsStepwiseEncodingOnRandomSequences) {
  std::mt19937_64 random(7);
  std::uniform_int_distribution<int32_t> node(1, 14);
  for (int round = 0; round < 2000; ++round) {
    std::vector<TEvent> sequence;
    encoding_nodeCodes stepwise;
    const int length = 1 + round % 12;
    for (int i = 0; i < length; ++i) {
      // Mostly connected sequences, with self loops and disconnected events too.
      TEvent e{i, node(random), node(random)};
      // Chaining starts an event at the previous target. Rounds divisible by three skip it, and as
      // the length also depends on the round, those have 1, 4, 7 or 10 events.
      if (!sequence.empty() && round % 3 != 0) e.node1 = sequence.back().node2;
      sequence.push_back(e);
      stepwise = encodeGraphletFromPrefix(stepwise, e);
    }
    const encoding_nodeCodes whole = encodeGraphlet(sequence);
    ASSERT_EQ(whole.encoding, stepwise.encoding);
    ASSERT_EQ(whole.nodeCodes, stepwise.nodeCodes);
    ASSERT_EQ(getGraphletNodes(sequence).size(), whole.nodeCodes.size());
  }
}

// Directed codes: the source's code, then the target's; no exchange.
TEST(EncodeDirected, WritesSourceThenTarget) {
  struct Case {
    std::vector<TEvent> sequence;
    const char* code;
  };
  const std::vector<Case> cases = {
      {{{1, 7, 4}}, "12"},
      {{{1, 7, 4}, {2, 7, 4}}, "1212"},                            // repeated
      {{{1, 7, 4}, {2, 4, 7}}, "1221"},                            // reply
      {{{1, 7, 4}, {2, 4, 9}}, "1223"},                            // forward
      {{{1, 7, 4}, {2, 7, 9}}, "1213"},                            // undirected 1223 too, with the exchange
      {{{1, 7, 4}, {2, 9, 4}}, "1232"},                            // two sources, one target
      {{{1, 7, 4}, {2, 9, 7}, {3, 4, 9}}, "123123"},
  };
  for (const Case& c : cases) {
    const encoding_nodeCodes whole = encodeDirectedGraphlet(c.sequence);
    EXPECT_EQ(whole.encoding, c.code);
    encoding_nodeCodes stepwise;
    for (const TEvent& e : c.sequence) stepwise = encodeDirectedGraphletFromPrefix(stepwise, e);
    EXPECT_EQ(stepwise.encoding, whole.encoding);
    EXPECT_EQ(stepwise.nodeCodes, whole.nodeCodes);
    // Holds only while each case begins with node 7 as the source.
    EXPECT_EQ(whole.nodeCodes.at(7), 1);  // the first source keeps code 1
  }
  EXPECT_EQ(directedOrbitKey("12", 2), "12_2");
  EXPECT_EQ(directedOrbitKey("1223", 3), "1223_3");
}

TEST(GraphletNodes, FirstAppearanceOrderWithoutRepeats) {
  // The self loop on 9 adds that node once.
  EXPECT_EQ(getGraphletNodes({{1, 5, 3}, {2, 3, 5}, {3, 3, 8}, {4, 9, 9}}),
            (std::vector<int32_t>{5, 3, 8, 9}));
}

}  // namespace
