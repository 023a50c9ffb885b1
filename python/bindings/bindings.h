#pragma once

#include <pybind11/pybind11.h>

#include <string_view>

// Each part of the extension adds its functions and classes to the module.
void addCatalogBindings(pybind11::module_& module);
void addNetworkBindings(pybind11::module_& module);
void addCountBindings(pybind11::module_& module);
void addSignificanceBindings(pybind11::module_& module);
void addEstimateBindings(pybind11::module_& module);
void addGraphletBindings(pybind11::module_& module);

// Labels are the bytes of the input. Bytes that are not UTF-8 become
// surrogates, as os.fsdecode makes them, so the text leads back to the same label.
inline pybind11::str labelToPython(std::string_view label) {
  PyObject* text = PyUnicode_DecodeUTF8(label.data(), static_cast<Py_ssize_t>(label.size()), "surrogateescape");
  if (text == nullptr) throw pybind11::error_already_set();
  return pybind11::reinterpret_steal<pybind11::str>(text);
}
