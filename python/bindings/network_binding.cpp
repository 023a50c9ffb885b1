// Network, load(), load_series() and from_events(): networks from files and
// from Python values, with the loader's console text kept instead of printed.

#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <pybind11/stl.h>

#include "api/evtmotif.h"
#include "bindings/bindings.h"
#include "bindings/loaded_network.h"
#include "run/messages.h"

namespace py = pybind11;

// Loads networks for Python from one input, from a list of files or from Python events, all by way
// of loadQuietly. It runs the loader without the GIL while ConsoleLines gathers the text, then
// keep() builds the LoadedNetwork that Python holds. For from_events, labelledEvents first turns
// every item into plain C++ values, since that work needs the GIL. A bad item raises before
// loading begins, while a format error or an event out of time order is kept as a message and a
// property of the network.
std::vector<std::string> ConsoleLines::lines() const {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin < text_.size()) {
    std::size_t end = text_.find('\n', begin);
    // Text after the last line feed still counts as a line. "a\n\nb" gives "a", "" and "b"; "a\n"
    // gives just "a", since begin then equals the size and the loop ends.
    if (end == std::string::npos) end = text_.size();
    lines.emplace_back(text_, begin, end - begin);
    begin = end + 1;
  }
  return lines;
}

namespace {

std::shared_ptr<LoadedNetwork> keep(std::unique_ptr<TemporalNetwork> network, const ConsoleLines& console) {
  auto loaded = std::make_shared<LoadedNetwork>();
  // Turns the map from label to id round, so that a label is found by its id: id 1 goes to index
  // 0. The test on the id keeps a value outside 1 to the number of nodes from writing beyond the
  // vector, and the place of an id that never comes up stays an empty string.
  loaded->labelsById.resize(network->nodeIds.size());
  for (const auto& [label, id] : network->nodeIds) {
    if (id >= 1 && static_cast<std::size_t>(id) <= loaded->labelsById.size()) {
      loaded->labelsById[static_cast<std::size_t>(id) - 1] = label;
    }
  }
  loaded->messages = console.lines();
  // What the programs say after loading, on their standard error, goes with the loader's lines.
  if (!network->formatErrorDetail().empty()) loaded->messages.push_back(network->formatErrorDetail());
  if (network->firstOutOfOrderLine() > 0) {
    loaded->messages.push_back(run::notInTimeOrder(network->firstOutOfOrderLine()));
  }
  // Moved last, because the lines above still read the network through this pointer.
  loaded->network = std::move(network);
  return loaded;
}

// Takes any callable that accepts a sink for text and returns the network. It is called before
// loadQuietly returns, so the lambdas passed in may capture their arguments by reference.
template <typename Load>
std::shared_ptr<LoadedNetwork> loadQuietly(Load load) {
  ConsoleLines console;
  std::unique_ptr<TemporalNetwork> network;
  {
    // No Python object may be touched in this block; the sink only appends to a std::string. The
    // GIL is held again before keep() runs.
    py::gil_scoped_release released;
    network = load([&](std::string_view text) { console.append(text); });
  }
  return keep(std::move(network), console);
}

// Items are counted from 0, as Python indexes them, so the first event is item 0. Control never
// comes back from here, which is why callers use the pointer they tested without an else.
[[noreturn]] void badItem(PyObject* type, std::size_t item, const std::string& what) {
  PyErr_SetString(type, ("item " + std::to_string(item) + " of the events: " + what).c_str());
  throw py::error_already_set();
}

std::string typeName(PyObject* object) { return Py_TYPE(object)->tp_name; }

// An int, or anything with __index__ such as a numpy integer, as a Python int
// (a new reference); nullptr for other types.
PyObject* asPythonInt(PyObject* object) {
  // A bool is an int to Python and passes here, so True as a label becomes "1". The added
  // reference lets callers own the result the same way on both paths.
  if (PyLong_Check(object)) {
    Py_INCREF(object);
    return object;
  }
  if (PyFloat_Check(object) || !PyIndex_Check(object)) return nullptr;
  PyObject* value = PyNumber_Index(object);
  // An exception raised inside __index__ goes on to the caller instead of being reported as a
  // wrong type.
  if (value == nullptr) throw py::error_already_set();
  return value;
}

// A label as the text a file would hold: a str as it is, an int as its decimal text.
std::string labelText(PyObject* object, std::size_t item) {
  if (PyUnicode_Check(object)) {
    Py_ssize_t size = 0;
    if (const char* text = PyUnicode_AsUTF8AndSize(object, &size)) return std::string(text, static_cast<std::size_t>(size));
    // Surrogates stand for bytes of a label that is not UTF-8.
    PyErr_Clear();
    PyObject* bytes = PyUnicode_AsEncodedString(object, "utf-8", "surrogateescape");
    if (bytes == nullptr) throw py::error_already_set();
    py::object ownedBytes = py::reinterpret_steal<py::object>(bytes);
    return std::string(PyBytes_AS_STRING(bytes), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes)));
  }
  // The int 7 gives the same text as the str "7", so the two are one label.
  PyObject* value = asPythonInt(object);
  if (value == nullptr) badItem(PyExc_TypeError, item, "a node label must be a str or an int, not " + typeName(object));
  py::object owned = py::reinterpret_steal<py::object>(value);
  // A value too large for long long sets overflow to 1 or -1 and raises nothing. The returned
  // number is then -1, which is also a valid value, so overflow has to be the test.
  int overflow = 0;
  const long long number = PyLong_AsLongLongAndOverflow(value, &overflow);
  if (overflow == 0) {
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
    // room.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    return std::string(digits, end);
  }
  // Integers beyond 64 bits are still usable as labels: 2**64 becomes "18446744073709551616"
  // through Python's own str().
  return py::str(owned).cast<std::string>();
}

int64_t eventTime(PyObject* object, std::size_t item) {
  PyObject* value = asPythonInt(object);
  if (value == nullptr) badItem(PyExc_TypeError, item, "a time must be an int, not " + typeName(object));
  py::object owned = py::reinterpret_steal<py::object>(value);
  int overflow = 0;
  const long long time = PyLong_AsLongLongAndOverflow(value, &overflow);
  // A time has to stay a number, unlike a label, so only -2^63 to 2^63 - 1 is taken.
  if (overflow != 0) badItem(PyExc_OverflowError, item, "the time does not fit in 64 bits");
  return time;
}

py::list labelList(const std::vector<std::string>& texts) {
  // The list is made at its full length, so every slot has to be filled before it reaches Python.
  py::list list(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) list[i] = labelToPython(texts[i]);
  return list;
}

// Accepts any iterable, generators included, and converts it in one pass. The first bad item
// raises, and the events converted before it are dropped.
std::vector<evtmotif::LabelledEvent> labelledEvents(const py::handle& events) {
  PyObject* iterator = PyObject_GetIter(events.ptr());
  if (iterator == nullptr) throw py::error_already_set();
  py::object ownedIterator = py::reinterpret_steal<py::object>(iterator);
  std::vector<evtmotif::LabelledEvent> labelled;
  // The hint only sizes the reservation: a list gives its length, an iterator that cannot tell
  // gives 0 and the vector grows as needed. A negative value means that asking raised an
  // exception.
  const Py_ssize_t hint = PyObject_LengthHint(events.ptr(), 0);
  if (hint < 0) throw py::error_already_set();
  labelled.reserve(static_cast<std::size_t>(hint));
  while (PyObject* entry = PyIter_Next(iterator)) {
    py::object ownedEntry = py::reinterpret_steal<py::object>(entry);
    // Each accepted entry adds one element, so the size so far is the index of this entry.
    const std::size_t item = labelled.size();
    // A str or bytes is a sequence too, and "abc" would pass as three fields, so both are refused
    // by type.
    if (PyUnicode_Check(entry) || PyBytes_Check(entry) || !PySequence_Check(entry)) {
      badItem(PyExc_TypeError, item, "expected a (node1, node2, time) tuple, not " + typeName(entry));
    }
    // A tuple or list comes back as itself, without a copy.
    PyObject* fields = PySequence_Fast(entry, "");
    if (fields == nullptr) throw py::error_already_set();
    py::object ownedFields = py::reinterpret_steal<py::object>(fields);
    const Py_ssize_t size = PySequence_Fast_GET_SIZE(fields);
    if (size != 3) {
      badItem(PyExc_ValueError, item,
              "expected 3 fields (node1, node2, time), got " + std::to_string(size));
    }
    // These are borrowed pointers; ownedFields has to stay alive while they are used.
    PyObject** field = PySequence_Fast_ITEMS(fields);
    // Braces evaluate their parts from left to right, so with several bad fields the error is
    // about the first one.
    labelled.push_back({labelText(field[0], item), labelText(field[1], item), eventTime(field[2], item)});
    // A file cannot hold such a label, and the gdv file's lines would break on it.
    for (const std::string* label : {&labelled.back().node1, &labelled.back().node2}) {
      if (label->find_first_of("\t\n\r") != std::string::npos) {
        badItem(PyExc_ValueError, item, "a node label must not hold a tab, a line feed or a carriage return");
      }
    }
  }
  // PyIter_Next returns null both at the end and when the iterator fails, and only the pending
  // exception tells them apart. Without this test a generator that fails halfway would give a
  // shortened network.
  if (PyErr_Occurred() != nullptr) throw py::error_already_set();
  return labelled;
}

}  // namespace

void addNetworkBindings(py::module_& module) {
  // The shared_ptr holder lets C++ results share the network with Python, so it lives on while
  // either side still holds it.
  py::class_<LoadedNetwork, std::shared_ptr<LoadedNetwork>>(
      module, "Network",
      "A loaded temporal network: len() is its number of events; made by evtmotif.load() or "
      "evtmotif.from_events().")
      .def("__len__", [](const LoadedNetwork& net) { return net.network->events.size(); })
      .def_property_readonly(
          "nodes", [](const LoadedNetwork& net) { return labelList(net.labelsById); },
          "Node labels by id: nodes[0] is the label of node id 1 (the first label seen).")
      .def_property_readonly(
          "messages", [](const LoadedNetwork& net) { return labelList(net.messages); },
          "The lines the loader would have printed.")
      .def_property_readonly(
          "unopened", [](const LoadedNetwork& net) { return net.network->unopenedFiles(); },
          "The input files that could not be opened.")
      .def_property_readonly(
          "format_error", [](const LoadedNetwork& net) { return net.network->formatErrorDetail(); },
          "Where and why a format error ended loading (file and line); empty when none did.")
      .def_property_readonly(
          "out_of_order_line", [](const LoadedNetwork& net) { return net.network->firstOutOfOrderLine(); },
          "The first line (or event, counted from 1) out of time order; 0 when all are in order.")
      .def_property_readonly(
          "directed", [](const LoadedNetwork& net) { return net.network->directed; },
          "True when each event goes from its first node to its second: counts give directed codes.")
      .def_property_readonly(
          "partial", [](const LoadedNetwork& net) { return net.network->loadReportedError(); },
          "True when loading stopped early or a file could not be opened: the network holds part of the input.")
      .def("__repr__", [](const LoadedNetwork& net) {
        return "<evtmotif.Network: " + std::to_string(net.labelsById.size()) + " nodes, " +
               std::to_string(net.network->events.size()) + " events>";
      });

  module.def(
      "load",
      [](const std::string& input, const std::string& delimiter, bool directed) {
        return loadQuietly([&](const evtmotif::MessageSink& sink) {
          return evtmotif::load(input, evtmotif::LoadOptions{delimiter, directed}, sink);
        });
      },
      py::arg("input"), py::arg("delimiter"), py::arg("directed") = false);
  module.def(
      "load_series",
      [](const std::vector<std::string>& files, const std::string& delimiter, bool directed) {
        return loadQuietly([&](const evtmotif::MessageSink& sink) {
          return evtmotif::loadSeries(files, evtmotif::LoadOptions{delimiter, directed}, sink);
        });
      },
      py::arg("files"), py::arg("delimiter"), py::arg("directed") = false);
  module.def(
      "from_events",
      [](const py::handle& events, bool directed) {
        // The texts are copied into C++ strings while the GIL is held, so the loader below needs
        // no Python object.
        const std::vector<evtmotif::LabelledEvent> labelled = labelledEvents(events);
        return loadQuietly(
            [&](const evtmotif::MessageSink& sink) { return evtmotif::fromEvents(labelled, directed, sink); });
      },
      py::arg("events"), py::arg("directed") = false);
}
