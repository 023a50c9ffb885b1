#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "network/event.h"

// A graphlet's code and the codes of its nodes. The code writes, per event in
// order, the smaller then the larger of its two node codes in decimal, with no
// separator. Node codes are 1..n by first appearance (node1 before node2),
// except that codes 1 and 2 are exchanged when the third node joins the node
// coded 1, so that the node the third one hangs on is always 2.
struct encoding_nodeCodes {
  std::string encoding;
  std::map<int32_t, int32_t> nodeCodes;  // node id -> node code
};

// The encoding of `prefixEncoding` followed by `event` (only its two nodes are read).
encoding_nodeCodes encodeGraphletFromPrefix(encoding_nodeCodes prefixEncoding, TEvent event);

// The encoding of a whole sequence: the same as extending the empty encoding
// event by event.
encoding_nodeCodes encodeGraphlet(const std::vector<TEvent>& sequence);

// The directed code and node codes: nodes are coded 1..n by first appearance,
// the source of an event before its target, and never exchanged; each event
// writes its source's code, then its target's ("1221" is a reply, "1223" a
// forward). An undirected first event has no orientation to keep, which is
// why only the undirected code exchanges codes 1 and 2.
encoding_nodeCodes encodeDirectedGraphletFromPrefix(encoding_nodeCodes prefixEncoding, TEvent event);
encoding_nodeCodes encodeDirectedGraphlet(const std::vector<TEvent>& sequence);

// The distinct nodes of a sequence in order of first appearance.
std::vector<int32_t> getGraphletNodes(const std::vector<TEvent>& sequence);

bool containsNode(int32_t node, const std::vector<int32_t>& nodes);

// Codes 1 and 2 are exchanged when an event brings a graphlet's third node and
// joins it to the node coded 1 (`lowCode` 1, `highCode` the new code 3).
constexpr bool exchangesFirstTwoCodes(int64_t lowCode, int64_t highCode, bool bringsNewNode) {
  return bringsNewNode && lowCode == 1 && highCode == 3;
}
// A node code after that exchange: 1 becomes 2, 2 becomes 1, the others stay.
template <typename Code>
constexpr Code exchangedCode(Code code) {
  return code == 1 ? Code{2} : code == 2 ? Code{1} : code;
}

// The orbit key of the node coded `nodeCode` in a graphlet of `graphletNodeCount`
// nodes with code `code`: the code, "_", and the node code, which is "1" for
// both nodes of a two-node graphlet (they are alike).
std::string orbitKey(std::string_view code, int64_t nodeCode, int64_t graphletNodeCount);
// The orbit key of the node coded `nodeCode` in a directed graphlet: every
// node has a position of its own, so the two nodes of "12" are "12_1" (the
// source) and "12_2" (its target).
std::string directedOrbitKey(std::string_view code, int64_t nodeCode);
// The same key appended to `out`.
void appendOrbitKey(std::string& out, std::string_view code, int64_t nodeCode, int64_t graphletNodeCount);
