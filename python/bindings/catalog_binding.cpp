// catalog(k_max, n_max) and orbit_catalog(k_max, n_max): the lists that
// evtmotif_catalog writes, as Python lists.

#include <cstdint>
#include <string>
#include <vector>

#include <pybind11/stl.h>

#include "bindings/bindings.h"
#include "catalog/graphlet_catalog.h"
#include "run/messages.h"

namespace py = pybind11;

namespace {

// The limits were checked by the Python layer.
GraphletCatalog checkedCatalog(int32_t k_max, int32_t n_max, bool directed) {
  const CatalogLimits limits;
  // Declared outside the block below so that it outlives the release of the GIL and can be checked
  // once the lock is held again.
  GraphletCatalog catalog;
  {
    py::gil_scoped_release released;
    catalog = buildGraphletCatalog(k_max, n_max, limits, directed);
  }
  // Either limit ends in a ValueError that names the limit, so a catalog cut short never reaches
  // the callers below.
  if (catalog.status == CatalogStatus::kTooManyCodes) {
    throw py::value_error(run::catalogTooManyCodes(k_max, n_max, limits.maxCodes));
  }
  if (catalog.status == CatalogStatus::kTooManyBytes) {
    throw py::value_error(run::catalogTooManyBytes(k_max, n_max, limits.maxCodeBytes));
  }
  return catalog;
}

}  // namespace

void addCatalogBindings(py::module_& module) {
  module.def(
      "catalog",
      [](int32_t k_max, int32_t n_max, bool directed) {
        const GraphletCatalog catalog = checkedCatalog(k_max, n_max, directed);
        // The list is made at its full length with empty slots, so the loop has to fill each one;
        // an empty catalog gives an empty list.
        py::list codes(catalog.graphlets.size());
        for (std::size_t i = 0; i < catalog.graphlets.size(); ++i) codes[i] = py::str(catalog.graphlets[i].code);
        return codes;
      },
      py::arg("k_max"), py::arg("n_max"), py::arg("directed") = false);
  module.def(
      "orbit_catalog",
      [](int32_t k_max, int32_t n_max, bool directed) {
        const GraphletCatalog catalog = checkedCatalog(k_max, n_max, directed);
        py::list keys;
        for (const CatalogGraphlet& graphlet : catalog.graphlets) {
          const int32_t orbits = catalogOrbitsOf(graphlet);
          // Positions count from 1, not 0: a graphlet with 3 orbits adds the keys of positions 1,
          // 2 and 3, before those of the next graphlet.
          for (int32_t position = 1; position <= orbits; ++position) {
            keys.append(py::str(catalogOrbitKey(graphlet, position)));
          }
        }
        return keys;
      },
      py::arg("k_max"), py::arg("n_max"), py::arg("directed") = false);
}
