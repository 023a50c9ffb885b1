// The compiled half of the evtmotif package; evtmotif/__init__.py builds the
// public interface on it.

#include "api/version.h"
#include "bindings/bindings.h"
#include "platform/heap_growth.h"

PYBIND11_MODULE(_evtmotif, module) {
  module.doc() = "Compiled core of the evtmotif package; use the evtmotif package instead.";
  module.attr("__version__") = EVTMOTIF_VERSION;
  // Counts from Python run on the same threads as the programs' counts.
  evtmotif::growHeapsInLargeSteps();
  addNetworkBindings(module);
  addCountBindings(module);
  addSignificanceBindings(module);
  addEstimateBindings(module);
  addCatalogBindings(module);
  addGraphletBindings(module);
}
