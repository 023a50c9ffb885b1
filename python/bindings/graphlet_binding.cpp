// Graphlet codes read back into events, and their drawings.

#include <string>
#include <string_view>
#include <vector>

#include <pybind11/stl.h>

#include "bindings/bindings.h"
#include "drawing/graphlet_svg.h"
#include "encoding/graphlet_code_parse.h"

namespace py = pybind11;

void addGraphletBindings(py::module_& module) {
  module.def(
      "parse_graphlet_code",
      [](std::string_view code) -> py::object {
        const auto events = parseGraphletCode(code);
        // Text that does not parse is an ordinary answer here, so callers can use this to test a
        // string; the two functions below raise ValueError instead.
        if (!events) return py::none();
        py::list pairs;
        for (const GraphletCodeEvent& event : *events) pairs.append(py::make_tuple(event.lowCode, event.highCode));
        return pairs;
      },
      "The events of a graphlet code as (low, high) node codes, or None for a text that is no code.");
  module.def(
      "code_shapes",
      [](const std::vector<std::string>& codes) {
        py::list shapes;
        for (const std::string& code : codes) {
          const auto events = parseGraphletCode(code);
          // One bad code raises for the whole call and drops the shapes gathered so far. On
          // success the list matches `codes` index by index, duplicates included.
          if (!events) throw py::value_error("not a graphlet code: '" + code + "'");
          shapes.append(py::make_tuple(events->size(), graphletCodeNodeCount(*events)));
        }
        return shapes;
      },
      "(events, nodes) of each code.");
  module.def(
      "graphlet_svg",
      [](std::string_view code) {
        const auto svg = drawGraphletSvg(code, GraphletSvgForm::standalone);
        // The view is copied into a string because a string_view cannot be joined to a literal
        // with +. The check must precede the dereference below.
        if (!svg) throw py::value_error("not a graphlet code: '" + std::string(code) + "'");
        return *svg;
      },
      "The drawing of a graphlet code as an SVG document.");
}
