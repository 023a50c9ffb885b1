#include "encoding/graphlet_encoding.h"

#include <algorithm>

namespace {

// Swaps codes 1 and 2 between the two nodes holding them.
void exchangeFirstTwoCodes(std::map<int32_t, int32_t>& nodeCodes) {
  for (auto& [node, code] : nodeCodes) {
    if (code == 1) {
      code = 2;
    } else if (code == 2) {
      code = 1;
    }
  }
}

void appendEventCodes(std::string& encoding, int32_t codeA, int32_t codeB) {
  encoding += std::to_string(std::min(codeA, codeB));
  encoding += std::to_string(std::max(codeA, codeB));
}

}  // namespace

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
  if (codes.find(event.node2) == codes.end()) {
    codes[event.node2] = ++largest;
    fresh = true;
  }
  // Before the third node arrives every event joins codes 1 and 2 and reads
  // "12" either way, so the exchange needs no rewrite of the text.
  const int32_t code1 = codes[event.node1];
  const int32_t code2 = codes[event.node2];
  if (fresh && largest == 3 && std::min(code1, code2) == 1 && std::max(code1, code2) == 3) {
    exchangeFirstTwoCodes(codes);
  }
  appendEventCodes(extended.encoding, codes[event.node1], codes[event.node2]);
  return extended;
}

encoding_nodeCodes encodeGraphlet(const std::vector<TEvent>& sequence) {
  encoding_nodeCodes result;
  auto& codes = result.nodeCodes;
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
    if (fresh && nextCode == 4 && std::min(code1, code2) == 1 && std::max(code1, code2) == 3) {
      exchangeFirstTwoCodes(codes);
    }
    appendEventCodes(result.encoding, codes[event.node1], codes[event.node2]);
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
