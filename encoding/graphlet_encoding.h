#pragma once

#include <cstdint>
#include <map>
#include <string>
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

// The distinct nodes of a sequence in order of first appearance.
std::vector<int32_t> getGraphletNodes(const std::vector<TEvent>& sequence);

bool containsNode(int32_t node, const std::vector<int32_t>& nodes);
