// Built when the drawing library is not part of the tree: the package then
// has no Graphlet support, and evtmotif.Graphlet says so.

#include "bindings/bindings.h"

void addGraphletBindings(pybind11::module_&) {}
