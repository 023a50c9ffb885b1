#include "drawing/graphlet_svg.h"

#include <algorithm>
#include <cstdint>

namespace {

// Layout in SVG user units (pixels at scale 1). A column per event and a row
// per node keep 8 events and 10 nodes within about 240 by 230.
constexpr int kColumnGap = 28;
constexpr int kRowGap = 22;
constexpr int kFirstColumn = 34;  // room for a two-digit label left of the first event
constexpr int kRightMargin = 12;
constexpr int kTopMargin = 10;
constexpr int kBottomMargin = 24;  // the event numbers
constexpr int kLineLead = 9;       // a node line starts this far before its first event
constexpr int kLabelGap = 3;       // between a label's right edge and its line

int columnX(std::size_t eventIndex) { return kFirstColumn + static_cast<int>(eventIndex) * kColumnGap; }
int rowY(int32_t nodeCode) { return kTopMargin + (nodeCode - 1) * kRowGap; }

std::string number(int value) { return std::to_string(value); }

// An event as the two node codes it is written with: low then high, or, directed, source then target.
struct CodePair {
  int32_t first;
  int32_t second;
};

std::string codeText(const std::vector<CodePair>& events) {
  std::string code;
  for (const CodePair& event : events) code += std::to_string(event.first) + std::to_string(event.second);
  return code;
}

int32_t nodeCount(const std::vector<CodePair>& events) {
  int32_t largest = 0;
  for (const CodePair& event : events) largest = std::max({largest, event.first, event.second});
  return largest;
}

GraphletSvgSize sizeOf(const std::vector<CodePair>& events) {
  return GraphletSvgSize{columnX(events.empty() ? 0 : events.size() - 1) + kRightMargin,
                         rowY(std::max(nodeCount(events), 1)) + kBottomMargin};
}

std::vector<CodePair> pairsOf(const std::vector<GraphletCodeEvent>& events) {
  std::vector<CodePair> pairs;
  for (const GraphletCodeEvent& event : events) pairs.push_back({event.lowCode, event.highCode});
  return pairs;
}

std::vector<CodePair> pairsOf(const std::vector<DirectedCodeEvent>& events) {
  std::vector<CodePair> pairs;
  for (const DirectedCodeEvent& event : events) pairs.push_back({event.sourceCode, event.targetCode});
  return pairs;
}

std::string plural(std::size_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string drawPairs(const std::vector<CodePair>& events, bool directed, GraphletSvgForm form) {
  const int32_t nodes = nodeCount(events);
  const auto [width, height] = sizeOf(events);
  const std::string code = codeText(events);
  const std::string kind = directed ? "directed graphlet " : "graphlet ";

  // Codes follow first appearance, so node c first occurs no earlier than
  // every node below c: no earlier link crosses its row left of its line,
  // which leaves room for its label there.
  std::vector<std::size_t> firstEvent(static_cast<std::size_t>(nodes) + 1, events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    for (const int32_t node : {events[i].first, events[i].second}) {
      auto& first = firstEvent[static_cast<std::size_t>(node)];
      first = std::min(first, i);
    }
  }

  std::string svg;
  svg.reserve(1024 + events.size() * 200);
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"graphlet\" width=\"" + number(width) +
         "\" height=\"" + number(height) + "\" viewBox=\"0 0 " + number(width) + " " + number(height) +
         "\" role=\"img\" aria-label=\"" + kind + code + "\">";
  svg += "<title>" + kind + code + ": " + plural(events.size(), "event") + ", " +
         plural(static_cast<std::size_t>(nodes), "node") + "</title>";
  if (form == GraphletSvgForm::standalone) {
    svg +=
        "<style>.graphlet{color:#1f2328}"
        "@media (prefers-color-scheme:dark){.graphlet{color:#e6edf3}}</style>";
  }

  const int right = width - kRightMargin / 2;
  svg += "<g stroke=\"currentColor\" stroke-opacity=\"0.45\" stroke-width=\"1.5\">";
  for (int32_t node = 1; node <= nodes; ++node) {
    const int y = rowY(node);
    const int start = columnX(firstEvent[static_cast<std::size_t>(node)]) - kLineLead;
    svg += "<line class=\"node\" x1=\"" + number(start) + "\" y1=\"" + number(y) + "\" x2=\"" + number(right) +
           "\" y2=\"" + number(y) + "\"/>";
  }
  svg += "</g>";

  svg += "<g fill=\"currentColor\" font-family=\"sans-serif\" font-size=\"11\" text-anchor=\"end\">";
  for (int32_t node = 1; node <= nodes; ++node) {
    const int x = columnX(firstEvent[static_cast<std::size_t>(node)]) - kLineLead - kLabelGap;
    // Baseline a little below the line's centre for digits.
    svg += "<text class=\"node-label\" x=\"" + number(x) + "\" y=\"" + number(rowY(node) + 4) + "\">" +
           number(node) + "</text>";
  }
  svg += "</g>";

  svg += "<g stroke=\"currentColor\" stroke-width=\"2\" stroke-linecap=\"round\">";
  for (std::size_t i = 0; i < events.size(); ++i) {
    const int x = columnX(i);
    svg += "<line class=\"link\" x1=\"" + number(x) + "\" y1=\"" + number(rowY(events[i].first)) + "\" x2=\"" +
           number(x) + "\" y2=\"" + number(rowY(events[i].second)) + "\"/>";
  }
  svg += "</g>";

  if (directed) {
    // An arrowhead just short of the target's dot, pointing at it: drawn as a
    // shape of its own, since marker ids would clash between the drawings of one page.
    svg += "<g fill=\"currentColor\">";
    for (std::size_t i = 0; i < events.size(); ++i) {
      const int x = columnX(i);
      const int target = rowY(events[i].second);
      const int toward = events[i].second > events[i].first ? 1 : -1;
      const int tip = target - toward * 4;
      const int base = target - toward * 12;
      svg += "<polygon class=\"arrow\" points=\"" + number(x) + "," + number(tip) + " " + number(x - 5) + "," +
             number(base) + " " + number(x + 5) + "," + number(base) + "\"/>";
    }
    svg += "</g>";
  }

  // Dots mark where a link meets its nodes; a link passes other nodes' lines without one.
  svg += "<g fill=\"currentColor\">";
  for (std::size_t i = 0; i < events.size(); ++i) {
    for (const int32_t node : {events[i].first, events[i].second}) {
      svg += "<circle cx=\"" + number(columnX(i)) + "\" cy=\"" + number(rowY(node)) + "\" r=\"3.5\"/>";
    }
  }
  svg += "</g>";

  svg += "<g fill=\"currentColor\" fill-opacity=\"0.7\" font-family=\"sans-serif\" font-size=\"9\" "
         "text-anchor=\"middle\">";
  const int numberY = rowY(std::max(nodes, 1)) + kBottomMargin - 7;
  for (std::size_t i = 0; i < events.size(); ++i) {
    svg += "<text class=\"event-number\" x=\"" + number(columnX(i)) + "\" y=\"" + number(numberY) + "\">" +
           std::to_string(i + 1) + "</text>";
  }
  svg += "</g></svg>";
  return svg;
}

}  // namespace

GraphletSvgSize graphletSvgSize(const std::vector<GraphletCodeEvent>& events) { return sizeOf(pairsOf(events)); }

GraphletSvgSize graphletSvgSize(const std::vector<DirectedCodeEvent>& events) { return sizeOf(pairsOf(events)); }

std::string drawGraphletEventsSvg(const std::vector<GraphletCodeEvent>& events, GraphletSvgForm form) {
  return drawPairs(pairsOf(events), false, form);
}

std::string drawDirectedGraphletEventsSvg(const std::vector<DirectedCodeEvent>& events, GraphletSvgForm form) {
  return drawPairs(pairsOf(events), true, form);
}

std::optional<std::string> drawGraphletSvg(std::string_view code, GraphletSvgForm form) {
  const auto events = parseGraphletCode(code);
  if (!events) return std::nullopt;
  return drawGraphletEventsSvg(*events, form);
}

std::optional<std::string> drawDirectedGraphletSvg(std::string_view code, GraphletSvgForm form) {
  const auto events = parseDirectedGraphletCode(code);
  if (!events) return std::nullopt;
  return drawDirectedGraphletEventsSvg(*events, form);
}
