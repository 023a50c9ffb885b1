#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "encoding/graphlet_code_parse.h"
#include "encoding/graphlet_encoding.h"

inline void PrintTo(const GraphletCodeEvent& e, std::ostream* out) { *out << "(" << e.lowCode << "," << e.highCode << ")"; }

namespace {

using Events = std::vector<GraphletCodeEvent>;

struct ParseCase {
  std::string code;
  Events events;
};

TEST(ParseGraphletCode, ReadsEventsOfKnownCodes) {
  const std::vector<ParseCase> cases = {
      {"12", {{1, 2}}},
      {"1212", {{1, 2}, {1, 2}}},
      {"1223", {{1, 2}, {2, 3}}},
      {"121223", {{1, 2}, {1, 2}, {2, 3}}},
      {"122312", {{1, 2}, {2, 3}, {1, 2}}},
      {"1223341312", {{1, 2}, {2, 3}, {3, 4}, {1, 3}, {1, 2}}},
      // A star around node 2 reaches node 10: "210" joins 2 and 10.
      {"1223242526272829210", {{1, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}, {2, 7}, {2, 8}, {2, 9}, {2, 10}}},
      // A chain: "910", "1011", then "211" back to node 2.
      {"12233445566778899101011211", {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 10},
                                      {10, 11}, {2, 11}}},
  };
  for (const ParseCase& c : cases) {
    const auto events = parseGraphletCode(c.code);
    ASSERT_TRUE(events.has_value()) << c.code;
    EXPECT_EQ(*events, c.events) << c.code;
  }
  EXPECT_EQ(graphletCodeNodeCount(*parseGraphletCode("1223242526272829210")), 10);
}

TEST(ParseGraphletCode, RefusesTextsThatAreNoCode) {
  for (const char* text : {
           "",          // no event
           "1", "121",  // a lone node code
           "21",        // larger code first
           "11",        // a node joined to itself
           "13",        // the first event is 12
           "1213",      // the third node hangs on node 2, never on 1
           "1224",      // skips code 3
           "1234",      // two new nodes at once
           "12233412",  // the last event shares no node with the one before
           "1202",      // no node 0
           "12023",     // no leading zeros
           "12a2", "12 12", "12\t1", "+12", "12-3",
           "122324252627282921",  // 21 is no node yet
       }) {
    EXPECT_FALSE(parseGraphletCode(text).has_value()) << "'" << text << "'";
  }
}

// A graphlet as counting grows it: each event shares a node with the one
// before it and brings at most one new node. Node ids are scattered so that
// only the encoder's codes tie ids to positions.
std::vector<TEvent> growGraphlet(std::mt19937_64& random, int events, int32_t maxNodes) {
  std::vector<int32_t> ids;
  const auto freshId = [&] {
    const auto id = static_cast<int32_t>(1000 + ids.size() * 37 + random() % 30);
    ids.push_back(id);
    return id;
  };
  const double newNodeChance = std::uniform_real_distribution<double>(0.2, 0.9)(random);
  std::vector<TEvent> sequence{{0, freshId(), freshId()}};
  while (static_cast<int>(sequence.size()) < events) {
    const TEvent last = sequence.back();
    const int32_t touched = random() % 2 == 0 ? last.node1 : last.node2;
    int32_t other = 0;
    if (static_cast<int32_t>(ids.size()) < maxNodes && std::uniform_real_distribution<double>(0, 1)(random) < newNodeChance) {
      other = freshId();
    } else {
      do {
        other = ids[random() % ids.size()];
      } while (other == touched);
    }
    sequence.push_back(random() % 2 == 0 ? TEvent{0, touched, other} : TEvent{0, other, touched});
  }
  return sequence;
}

// Up to eleven nodes a code has one reading: exactly the node codes the
// encoder gave each event. Past that a reading may differ but still encodes to
// the same text and has no more events than the graphlet.
TEST(ParseGraphletCode, ReadsBackWhatTheEncoderWrote) {
  std::mt19937_64 random(1601);
  int twoDigitCodes = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    const int events = 1 + static_cast<int>(random() % 18);
    const int32_t maxNodes = trial % 2 == 0 ? 11 : 16;
    const std::vector<TEvent> sequence = growGraphlet(random, events, maxNodes);
    const encoding_nodeCodes encoded = encodeGraphlet(sequence);
    const auto parsed = parseGraphletCode(encoded.encoding);
    ASSERT_TRUE(parsed.has_value()) << encoded.encoding;
    if (encoded.nodeCodes.size() >= 10) ++twoDigitCodes;

    std::vector<TEvent> reread;
    for (const GraphletCodeEvent& event : *parsed) reread.push_back(TEvent{0, event.lowCode, event.highCode});
    EXPECT_EQ(encodeGraphlet(reread).encoding, encoded.encoding);
    EXPECT_LE(parsed->size(), sequence.size()) << encoded.encoding;
    if (encoded.nodeCodes.size() <= 11) {
      Events expected;
      for (const TEvent& e : sequence) {
        const int32_t a = encoded.nodeCodes.at(e.node1);
        const int32_t b = encoded.nodeCodes.at(e.node2);
        expected.push_back({std::min(a, b), std::max(a, b)});
      }
      EXPECT_EQ(*parsed, expected) << encoded.encoding;
      EXPECT_EQ(graphletCodeNodeCount(*parsed), static_cast<int32_t>(encoded.nodeCodes.size()));
    }
  }
  EXPECT_GT(twoDigitCodes, 2000);
}

// Directed codes read back as the encoder wrote them, and fold to the
// undirected code of the same sequence.
TEST(ParseDirectedGraphletCode, ReadsBackAndFolds) {
  std::mt19937_64 random(1602);
  for (int trial = 0; trial < 5000; ++trial) {
    const int events = 1 + static_cast<int>(random() % 10);
    std::vector<TEvent> sequence = growGraphlet(random, events, 9);
    // Directions at random: the grown sequence is a chain whatever they are.
    for (TEvent& e : sequence) {
      if (random() % 2 == 0) std::swap(e.node1, e.node2);
    }
    const encoding_nodeCodes encoded = encodeDirectedGraphlet(sequence);
    const auto parsed = parseDirectedGraphletCode(encoded.encoding);
    ASSERT_TRUE(parsed.has_value()) << encoded.encoding;
    ASSERT_EQ(parsed->size(), sequence.size());
    for (std::size_t i = 0; i < sequence.size(); ++i) {
      EXPECT_EQ((*parsed)[i], (DirectedCodeEvent{encoded.nodeCodes.at(sequence[i].node1),
                                                 encoded.nodeCodes.at(sequence[i].node2)}));
    }
    EXPECT_EQ(graphletCodeNodeCount(*parsed), static_cast<int32_t>(encoded.nodeCodes.size()));
    EXPECT_EQ(undirectedCodeOf(encoded.encoding), encodeGraphlet(sequence).encoding);
  }
  // Not directed codes: a new node that hangs on no node of the event before, a self loop.
  for (const char* text : {"21", "1234", "1211", "1224", "12a2"}) EXPECT_FALSE(parseDirectedGraphletCode(text)) << text;
  EXPECT_EQ(undirectedCodeOf("1213"), "1223");
}

// Twelve nodes and more: "...11 12" then "12 13" could also be read as
// "1 11", "12", "12", "13"; the reading with fewer events wins.
TEST(ParseGraphletCode, AmbiguousTextGivesTheFewestEvents) {
  const std::string code = "1223343536677879710101111121121213";
  const auto parsed = parseGraphletCode(code);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->size(), 13u);
  EXPECT_EQ(parsed->back(), (GraphletCodeEvent{12, 13}));
}

// A long text is read without deep recursion and without blowing up.
TEST(ParseGraphletCode, LongTextsAreReadInOnePass) {
  std::string code;
  for (int i = 0; i < 200000; ++i) code += "12";
  const auto parsed = parseGraphletCode(code);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->size(), 200000u);
  code += "1";
  EXPECT_FALSE(parseGraphletCode(code).has_value());
}

}  // namespace
