#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// Reading a graphlet code back into its events. A code has no separators:
// each event writes its smaller node code, then its larger one, in decimal,
// and node codes from 10 on take all their digits ("210" joins 2 and 10).

// One event of a graphlet as two node codes, lowCode < highCode.
struct GraphletCodeEvent {
  int32_t lowCode;
  int32_t highCode;

  friend bool operator==(const GraphletCodeEvent&, const GraphletCodeEvent&) = default;
};

// The events of `code` in order, or nothing when the text is not the code of
// a counted graphlet: the first event is "12"; every later event shares a
// node with the one before it and brings at most one new node, whose code is
// one more than the largest so far; the third node joins node 2. From twelve
// nodes on a few texts can be read in more than one way, where a two-digit
// node code could also be split into two events; the reading with the fewest
// events is returned.
std::optional<std::vector<GraphletCodeEvent>> parseGraphletCode(std::string_view code);

// The number of distinct node codes of parsed events (the largest code).
int32_t graphletCodeNodeCount(const std::vector<GraphletCodeEvent>& events);
