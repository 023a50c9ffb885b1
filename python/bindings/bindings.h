#pragma once

#include <pybind11/pybind11.h>

// Each part of the extension adds its functions and classes to the module.
void addCatalogBindings(pybind11::module_& module);
void addNetworkBindings(pybind11::module_& module);
void addCountBindings(pybind11::module_& module);
void addGraphletBindings(pybind11::module_& module);
