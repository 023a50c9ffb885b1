#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/graphlet_code_parse.h"

// A graphlet drawn as a small timeline: each node is a horizontal line
// labelled with its node code, starting at the node's first event; each event
// is a vertical link between the lines of its two nodes, left to right in
// event order, numbered 1..k underneath. In a directed graphlet each link
// carries an arrowhead at its target. Lines, dots and labels are drawn in
// the current text colour, so the drawing follows the page it sits on.

enum class GraphletSvgForm {
  standalone,  // a file of its own: sets its own colours, dark ones under a dark colour scheme
  inPage,      // inside an HTML page: takes the page's text colour
};

struct GraphletSvgSize {
  int width;
  int height;
};

// The size of the drawing of these events: width by events, height by nodes.
GraphletSvgSize graphletSvgSize(const std::vector<GraphletCodeEvent>& events);

// The SVG of the graphlet with these events (as parseGraphletCode gives them).
std::string drawGraphletEventsSvg(const std::vector<GraphletCodeEvent>& events,
                                  GraphletSvgForm form = GraphletSvgForm::standalone);

// The SVG of the graphlet `code`, or nothing when `code` is not a graphlet code.
std::optional<std::string> drawGraphletSvg(std::string_view code,
                                           GraphletSvgForm form = GraphletSvgForm::standalone);

// The same for directed graphlets (as parseDirectedGraphletCode gives them),
// each link an arrow from its source to its target.
GraphletSvgSize graphletSvgSize(const std::vector<DirectedCodeEvent>& events);
std::string drawDirectedGraphletEventsSvg(const std::vector<DirectedCodeEvent>& events,
                                          GraphletSvgForm form = GraphletSvgForm::standalone);
std::optional<std::string> drawDirectedGraphletSvg(std::string_view code,
                                                   GraphletSvgForm form = GraphletSvgForm::standalone);
