// Graphlet codes read back into events, and their drawings.

#include <string>
#include <string_view>
#include <vector>

#include <pybind11/stl.h>

#include "bindings/bindings.h"
#include "drawing/graphlet_svg.h"
#include "encoding/graphlet_code_parse.h"

namespace py = pybind11;

// Turns graphlet codes into Python values through three module functions that keep no state
// between calls. Each takes a directed flag that picks one of two parsers or drawers, and each
// gets an empty optional back for a text that is no code. parse_graphlet_code answers such a text
// with None, while code_shapes and graphlet_svg raise ValueError.
void addGraphletBindings(py::module_& module) {
  module.def(
      "parse_graphlet_code",
      [](std::string_view code, bool directed) -> py::object {
        py::list pairs;
        if (directed) {
          const auto events = parseDirectedGraphletCode(code);
          if (!events) return py::none();
          for (const DirectedCodeEvent& event : *events) {
            // The place in the tuple carries the direction, so the two codes must not be sorted or
            // swapped here.
            pairs.append(py::make_tuple(event.sourceCode, event.targetCode));
          }
          return pairs;
        }
        const auto events = parseGraphletCode(code);
        if (!events) return py::none();
        for (const GraphletCodeEvent& event : *events) pairs.append(py::make_tuple(event.lowCode, event.highCode));
        return pairs;
      },
      py::arg("code"), py::arg("directed") = false,
      "The events of a graphlet code as (low, high) node codes, or, directed, as (source, target); None for "
      "a text that is no code.");
  module.def(
      "code_shapes",
      [](const std::vector<std::string>& codes, bool directed) {
        py::list shapes;
        // One bad code ends the whole call and the shapes gathered so far are dropped, so a caller
        // gets one tuple per code, in the order given, or an exception.
        for (const std::string& code : codes) {
          if (directed) {
            const auto events = parseDirectedGraphletCode(code);
            if (!events) throw py::value_error("not a directed graphlet code: '" + code + "'");
            shapes.append(py::make_tuple(events->size(), graphletCodeNodeCount(*events)));
            continue;
          }
          const auto events = parseGraphletCode(code);
          if (!events) throw py::value_error("not a graphlet code: '" + code + "'");
          shapes.append(py::make_tuple(events->size(), graphletCodeNodeCount(*events)));
        }
        return shapes;
      },
      py::arg("codes"), py::arg("directed") = false, "(events, nodes) of each code.");
  module.def(
      "graphlet_svg",
      [](std::string_view code, bool directed) {
        const auto svg = directed ? drawDirectedGraphletSvg(code, GraphletSvgForm::standalone)
                                  : drawGraphletSvg(code, GraphletSvgForm::standalone);
        // The view is copied into a std::string because the message is joined with +.
        if (!svg) throw py::value_error("not a graphlet code: '" + std::string(code) + "'");
        return *svg;
      },
      py::arg("code"), py::arg("directed") = false,
      "The drawing of a graphlet code as an SVG document; directed, with arrows from source to target.");
}
