#pragma once

#include <cstdint>
#include <optional>
#include <string>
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

// One event of a directed graphlet: the codes of its source and its target.
struct DirectedCodeEvent {
  int32_t sourceCode;
  int32_t targetCode;

  friend bool operator==(const DirectedCodeEvent&, const DirectedCodeEvent&) = default;
};

// The events of the directed code `code` (each event its source's code, then
// its target's), or nothing when the text is not the code of a counted
// directed graphlet: the first event is "12"; every later event shares a node
// with the one before it and brings at most one new node, at either end,
// hung on a node of the event before. Ambiguous readings as above.
std::optional<std::vector<DirectedCodeEvent>> parseDirectedGraphletCode(std::string_view code);
int32_t graphletCodeNodeCount(const std::vector<DirectedCodeEvent>& events);

// The undirected code of the graphlets of directed code `directedCode` (their
// shape with the directions left out), or nothing when it is not one.
std::optional<std::string> undirectedCodeOf(std::string_view directedCode);
