#include "encoding/graphlet_code_parse.h"

#include <algorithm>
#include <cstddef>
#include <set>
#include <tuple>

#include "encoding/graphlet_encoding.h"

namespace {

// A partial reading: what decides how the rest of the text can be read.
struct ReadingState {
  std::size_t position;  // first character not yet read
  int32_t largest;       // largest node code so far
  GraphletCodeEvent last;
  std::size_t parent;  // index of the state this one extends
};

// Calls `visit(value, end)` for every node code written from `position` that is
// at most `limit`: one per number of digits, shortest first. Node codes have no
// leading zeros.
template <typename Visit>
void forEachNodeCode(std::string_view code, std::size_t position, int32_t limit, Visit visit) {
  if (position >= code.size() || code[position] == '0') return;
  int64_t value = 0;
  for (std::size_t end = position; end < code.size(); ++end) {
    const char digit = code[end];
    if (digit < '0' || digit > '9') return;
    value = value * 10 + (digit - '0');
    if (value > limit) return;
    visit(static_cast<int32_t>(value), end + 1);
  }
}

bool touches(const GraphletCodeEvent& event, int32_t node) {
  return event.lowCode == node || event.highCode == node;
}

// Whether `next` may follow a reading whose last event is `last` and whose
// largest node code is `largest`.
bool mayFollow(const GraphletCodeEvent& next, const GraphletCodeEvent& last, int32_t largest) {
  if (next.lowCode >= next.highCode) return false;
  if (!touches(last, next.lowCode) && !touches(last, next.highCode)) return false;
  // The new node hangs on a node of the last event; the third one always on
  // node 2, since the encoder exchanges codes 1 and 2 when it joins node 1.
  const bool bringsNode = next.highCode == largest + 1;
  if (bringsNode && !touches(last, next.lowCode)) return false;
  if (bringsNode && largest == 2 && next.lowCode != 2) return false;
  return true;
}

// The same for a directed code, whose events are (source, target) in the
// pairs' first and second places: a new node may be either end, and it hangs
// on a node of the last event.
bool mayFollowDirected(const GraphletCodeEvent& next, const GraphletCodeEvent& last, int32_t largest) {
  const int32_t source = next.lowCode;
  const int32_t target = next.highCode;
  if (source == target) return false;
  if (!touches(last, source) && !touches(last, target)) return false;
  if (source == largest + 1 && !touches(last, target)) return false;
  if (target == largest + 1 && !touches(last, source)) return false;
  return true;
}

// The events of `code` read with the rule `follows`, each as the pair of node
// codes in the order they are written.
template <typename Follows>
std::optional<std::vector<GraphletCodeEvent>> parseCode(std::string_view code, Follows follows) {
  if (code.substr(0, 2) != "12") return std::nullopt;
  // Breadth first over the number of events read, so the first reading that
  // reaches the end has the fewest events. States with equal position, node
  // count and last event have equal futures and are kept once.
  std::vector<ReadingState> states{ReadingState{2, 2, GraphletCodeEvent{1, 2}, 0}};
  std::set<std::tuple<std::size_t, int32_t, int32_t, int32_t>> seen;
  std::size_t levelBegin = 0;
  std::optional<std::size_t> finished;
  if (code.size() == 2) finished = 0;
  while (!finished && levelBegin < states.size()) {
    const std::size_t levelEnd = states.size();
    for (std::size_t index = levelBegin; index < levelEnd && !finished; ++index) {
      const ReadingState state = states[index];
      forEachNodeCode(code, state.position, state.largest + 1, [&](int32_t low, std::size_t lowEnd) {
        forEachNodeCode(code, lowEnd, state.largest + 1, [&](int32_t high, std::size_t highEnd) {
          const GraphletCodeEvent next{low, high};
          if (finished || !follows(next, state.last, state.largest)) return;
          const int32_t largest = std::max({state.largest, low, high});
          if (!seen.emplace(highEnd, largest, low, high).second) return;
          states.push_back(ReadingState{highEnd, largest, next, index});
          if (highEnd == code.size()) finished = states.size() - 1;
        });
      });
    }
    levelBegin = levelEnd;
  }
  if (!finished) return std::nullopt;

  std::vector<GraphletCodeEvent> events;
  for (std::size_t index = *finished;; index = states[index].parent) {
    events.push_back(states[index].last);
    if (index == 0) break;
  }
  std::reverse(events.begin(), events.end());
  return events;
}

}  // namespace

std::optional<std::vector<GraphletCodeEvent>> parseGraphletCode(std::string_view code) {
  return parseCode(code, mayFollow);
}

std::optional<std::vector<DirectedCodeEvent>> parseDirectedGraphletCode(std::string_view code) {
  const auto read = parseCode(code, mayFollowDirected);
  if (!read) return std::nullopt;
  std::vector<DirectedCodeEvent> events;
  for (const GraphletCodeEvent& event : *read) events.push_back({event.lowCode, event.highCode});
  return events;
}

int32_t graphletCodeNodeCount(const std::vector<DirectedCodeEvent>& events) {
  int32_t largest = 0;
  for (const DirectedCodeEvent& event : events) largest = std::max({largest, event.sourceCode, event.targetCode});
  return largest;
}

std::optional<std::string> undirectedCodeOf(std::string_view directedCode) {
  const auto events = parseDirectedGraphletCode(directedCode);
  if (!events) return std::nullopt;
  std::vector<TEvent> sequence;
  for (const DirectedCodeEvent& event : *events) sequence.push_back({0, event.sourceCode, event.targetCode});
  return encodeGraphlet(sequence).encoding;
}

int32_t graphletCodeNodeCount(const std::vector<GraphletCodeEvent>& events) {
  int32_t largest = 0;
  for (const GraphletCodeEvent& event : events) largest = std::max(largest, event.highCode);
  return largest;
}
