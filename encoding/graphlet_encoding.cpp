/*
 * Turns a sequence of events into a text code plus a map from node id to node code, and builds
 * orbit keys by attaching a node code to such a text. The undirected and directed encoders each
 * come in two forms: one extends a finished prefix by a single event, the other walks a whole
 * sequence. Both forms number unseen nodes first and write the event's digits last. The functions
 * share no state, so everything needed to go on encoding travels in the returned struct.
 */
#include "encoding/graphlet_encoding.h"

#include <algorithm>

namespace {

void exchangeFirstTwoCodes(std::map<int32_t, int32_t>& nodeCodes) {
  for (auto& [node, code] : nodeCodes) code = exchangedCode(code);
}

void appendEventCodes(std::string& encoding, int32_t codeA, int32_t codeB) {
  encoding += std::to_string(std::min(codeA, codeB));
  encoding += std::to_string(std::max(codeA, codeB));
}

}  // namespace

// The prefix is taken by value, so a caller that passes a copy can extend the same prefix with
// several different events.
encoding_nodeCodes encodeGraphletFromPrefix(encoding_nodeCodes prefixEncoding, TEvent event) {
  encoding_nodeCodes extended = std::move(prefixEncoding);
  auto& codes = extended.nodeCodes;
  int32_t largest = 0;
  for (const auto& [node, code] : codes) largest = std::max(largest, code);

  bool fresh = false;
  if (codes.find(event.node1) == codes.end()) {
    codes[event.node1] = ++largest;
    fresh = true;
  }
  // Looked up only after node1 has been stored, so an event whose two nodes are equal gets one
  // code, not two.
  if (codes.find(event.node2) == codes.end()) {
    codes[event.node2] = ++largest;
    fresh = true;
  }
  // Before the third node arrives every event joins codes 1 and 2 and reads
  // "12" either way, so the exchange needs no rewrite of the text.
  const int32_t code1 = codes[event.node1];
  const int32_t code2 = codes[event.node2];
  // Must run before the event is written. Events 5-7 and 5-9 first give 5, 7 and 9 the codes 1, 2
  // and 3; the pair (1, 3) triggers the exchange, 5 becomes 2, and the text is "1223" instead of
  // "1213".
  if (exchangesFirstTwoCodes(std::min(code1, code2), std::max(code1, code2), fresh)) {
    exchangeFirstTwoCodes(codes);
  }
  // Reads the map again because code1 and code2 still hold the values from before the exchange.
  appendEventCodes(extended.encoding, codes[event.node1], codes[event.node2]);
  return extended;
}

encoding_nodeCodes encodeGraphlet(const std::vector<TEvent>& sequence) {
  encoding_nodeCodes result;
  auto& codes = result.nodeCodes;
  // A running counter replaces the search for the largest code; the exchange only permutes codes 1
  // and 2, so the counter stays valid.
  int32_t nextCode = 1;
  for (const TEvent& event : sequence) {
    bool fresh = false;
    for (const int32_t node : {event.node1, event.node2}) {
      if (codes.find(node) == codes.end()) {
        codes[node] = nextCode++;
        fresh = true;
      }
    }
    const int32_t code1 = codes[event.node1];
    const int32_t code2 = codes[event.node2];
    if (exchangesFirstTwoCodes(std::min(code1, code2), std::max(code1, code2), fresh)) {
      exchangeFirstTwoCodes(codes);
    }
    appendEventCodes(result.encoding, codes[event.node1], codes[event.node2]);
  }
  return result;
}

encoding_nodeCodes encodeDirectedGraphletFromPrefix(encoding_nodeCodes prefixEncoding, TEvent event) {
  encoding_nodeCodes extended = std::move(prefixEncoding);
  auto& codes = extended.nodeCodes;
  int32_t largest = 0;
  for (const auto& [node, code] : codes) largest = std::max(largest, code);
  if (codes.find(event.node1) == codes.end()) codes[event.node1] = ++largest;
  if (codes.find(event.node2) == codes.end()) codes[event.node2] = ++largest;
  // Source before target without sorting, so 5 to 7 followed by 7 to 5 gives "1221".
  extended.encoding += std::to_string(codes[event.node1]);
  extended.encoding += std::to_string(codes[event.node2]);
  return extended;
}

encoding_nodeCodes encodeDirectedGraphlet(const std::vector<TEvent>& sequence) {
  encoding_nodeCodes result;
  auto& codes = result.nodeCodes;
  int32_t nextCode = 1;
  for (const TEvent& event : sequence) {
    for (const int32_t node : {event.node1, event.node2}) {
      if (codes.find(node) == codes.end()) codes[node] = nextCode++;
    }
    result.encoding += std::to_string(codes[event.node1]);
    result.encoding += std::to_string(codes[event.node2]);
  }
  return result;
}

std::vector<int32_t> getGraphletNodes(const std::vector<TEvent>& sequence) {
  std::vector<int32_t> nodes;
  for (const TEvent& event : sequence) {
    if (!containsNode(event.node1, nodes)) nodes.push_back(event.node1);
    if (!containsNode(event.node2, nodes)) nodes.push_back(event.node2);
  }
  return nodes;
}

bool containsNode(int32_t node, const std::vector<int32_t>& nodes) {
  return std::find(nodes.begin(), nodes.end(), node) != nodes.end();
}

void appendOrbitKey(std::string& out, std::string_view code, int64_t nodeCode, int64_t graphletNodeCount) {
  out += code;
  out += '_';
  // With two nodes, code "1212" yields "1212_1" for either node code; with three, node code 3 of
  // "1223" yields "1223_3".
  out += std::to_string(graphletNodeCount == 2 ? 1 : nodeCode);
}

std::string orbitKey(std::string_view code, int64_t nodeCode, int64_t graphletNodeCount) {
  std::string key;
  appendOrbitKey(key, code, nodeCode, graphletNodeCount);
  return key;
}

std::string directedOrbitKey(std::string_view code, int64_t nodeCode) {
  std::string key(code);
  key += '_';
  key += std::to_string(nodeCode);
  return key;
}
