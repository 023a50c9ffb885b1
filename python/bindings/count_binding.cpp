// count() and its result: the engine runs without the GIL while the calling
// thread waits in short slices, so that Ctrl-C and progress reports reach
// Python during a long count.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stop_token>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <pybind11/stl.h>

#include "api/evtmotif.h"
#include "bindings/bindings.h"
#include "bindings/count_run.h"
#include "bindings/interruptible.h"
#include "bindings/loaded_network.h"
#include "counting/count_failure.h"
#include "run/arguments.h"
#include "run/messages.h"
#include "run/run_files.h"

namespace py = pybind11;

namespace {

// The count runs on its own thread; when Python raises while it waits (a
// signal handler or the progress callable), the count is cancelled and the
// exception passes on once the count has stopped.
evtmotif::CountResult countInterruptibly(const TemporalNetwork& network, const evtmotif::CountOptions& options,
                                         const py::object& progress) {
  std::atomic<std::size_t> reached{0};
  evtmotif::ProgressCallback onRoots;
  if (!progress.is_none()) {
    onRoots = [&](std::size_t firstRoot, std::size_t) {
      reached.store(firstRoot, std::memory_order_relaxed);
      return true;
    };
  }
  const std::size_t total = network.events.size();
  std::size_t shown = total + 1;
  auto report = [&](std::size_t done) {
    if (progress.is_none() || done == shown) return;
    shown = done;
    progress(done, total);
  };
  evtmotif::CountResult result = runInterruptibly(
      [&](std::stop_token stop) { return evtmotif::count(network, options, onRoots, std::move(stop)); },
      [&] { report(reached.load(std::memory_order_relaxed)); });
  if (result.status == evtmotif::CountStatus::kComplete) report(total);
  return result;
}

[[noreturn]] void raise(PyObject* type, const std::string& message) {
  PyErr_SetString(type, message.c_str());
  throw py::error_already_set();
}

[[noreturn]] void unableToOpen(const std::string& fileName) { raise(PyExc_OSError, run::unableToOpen(fileName)); }

py::dict countsDict(const evtmotif::CountResult& result) {
  py::dict counts;
  for (const evtmotif::GraphletCount& entry : result.graphletCounts) counts[py::str(entry.code)] = py::int_(entry.count);
  return counts;
}

py::dict orbitsDict(const CountRun& run) {
  std::vector<py::str> keys;
  keys.reserve(run.result.orbitKeys.size());
  for (const std::string& key : run.result.orbitKeys) keys.emplace_back(key);
  py::dict byLabel;
  int32_t node = 0;
  py::dict ofNode;
  for (const evtmotif::NodeOrbitCount& entry : run.result.nodeOrbitCounts) {
    if (entry.node != node) {
      node = entry.node;
      ofNode = py::dict();
      byLabel[labelToPython(run.network->labelsById.at(static_cast<std::size_t>(node) - 1))] = ofNode;
    }
    ofNode[keys.at(entry.orbit)] = py::int_(entry.count);
  }
  return byLabel;
}

// An orbit list from the path of a list file or from keys, one column each.
OrbitList orbitList(const std::optional<std::string>& path, const std::optional<std::vector<std::string>>& keys) {
  if (path) {
    OrbitList list = readOrbitList(*path);
    if (!list.opened) unableToOpen(*path);
    return list;
  }
  OrbitList list;
  list.opened = true;
  for (const std::string& key : keys.value()) list.columnsOf[key].push_back(list.columns++);
  return list;
}

// Writes the gdv file over `list`; returns how many counted keys the list lacks.
std::size_t writeGdv(std::ostream& out, const CountRun& run, const OrbitList& list) {
  ConsoleLines console;
  writeGdvFile(out, run.result, list, run.network->network->nodeIds,
               [&](std::string_view text) { console.append(text); });
  return console.lines().size();
}

// Rows of the gdv file: the last `columns` blank-separated fields of a line are
// the counts; what comes before them is the label, which may hold blanks.
py::list gdvRows(const std::string& text, std::size_t columns) {
  py::list rows;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<py::object> counts(columns);
    std::size_t end = line.size();
    for (std::size_t column = columns; column-- > 0;) {
      const std::size_t blank = line.rfind(' ', end - 1);
      counts[column] = py::int_(std::stoull(line.substr(blank + 1, end - blank - 1)));
      end = blank;
    }
    // Without columns the line is the label and the blank after it.
    if (columns == 0 && end > 0 && line[end - 1] == ' ') --end;
    py::tuple row(columns + 1);
    row[0] = labelToPython(std::string_view(line).substr(0, end));
    for (std::size_t column = 0; column < columns; ++column) row[column + 1] = counts[column];
    rows.append(row);
  }
  return rows;
}

// The files the program writes for `base`, in its order; returns the names
// written and how many counted orbit keys the orbit list lacks.
std::pair<std::vector<std::string>, std::size_t> writeFiles(
    const CountRun& run, const std::string& base, const std::optional<std::string>& orbitPath,
    const std::optional<std::vector<std::string>>& orbitKeys, const std::optional<std::string>& graphletPath,
    const std::optional<std::vector<std::string>>& graphletCodes) {
  const evtmotif::CountOptions& options = run.options;
  run::CountFileContents contents;
  if (orbitPath || orbitKeys) contents.orbits = orbitList(orbitPath, orbitKeys);
  // The vector file's writer reads a missing list as empty; here it is an error, found before writing.
  if (graphletPath && !std::ifstream(*graphletPath)) unableToOpen(*graphletPath);
  contents.graphletListFile = graphletPath;
  contents.graphletCodes = graphletCodes;
  // A count made here has no program start: the time file holds the count's wall time.
  contents.seconds = run.result.figures.wallSeconds;
  if (options.binWidth > 0) {
    contents.timelineFile = evtmotif::timelineFileName(base, options.k_max, options.n_max, options.delta_t,
                                                       options.causal, options.binWidth, run.network->network->directed);
  }
  std::size_t mismatched = 0;
  std::string error;
  std::optional<std::vector<std::string>> written;
  {
    py::gil_scoped_release released;
    written = run::writeCountFiles(
        evtmotif::outputNames(base, options.k_max, options.n_max, options.delta_t, options.causal,
                              run.network->network->directed),
        run.result,
        *run.network->network, contents, &mismatched, &error);
  }
  if (!written) raiseOSError(error);
  return {*written, mismatched};
}

}  // namespace

void raiseOSError(const std::string& message) { raise(PyExc_OSError, message); }


void raiseUnlessComplete(evtmotif::CountStatus status) {
  switch (status) {
    case evtmotif::CountStatus::kComplete:
      return;
    case evtmotif::CountStatus::kCountOverflow:
    case evtmotif::CountStatus::kTooManyNodes:
      raise(PyExc_OverflowError, countFailureMessage(status));
    case evtmotif::CountStatus::kCancelled:
      raise(PyExc_RuntimeError, "the count was cancelled");
  }
}

void addCountBindings(py::module_& module) {
  py::class_<CountRun, std::shared_ptr<CountRun>>(module, "CountRun", "The result of one count.")
      .def_property_readonly("k_max", [](const CountRun& run) { return run.options.k_max; })
      .def_property_readonly("n_max", [](const CountRun& run) { return run.options.n_max; })
      .def_property_readonly("delta_t", [](const CountRun& run) { return run.options.delta_t; })
      .def_property_readonly("causal", [](const CountRun& run) { return run.options.causal; })
      .def_property_readonly("orbits_counted", [](const CountRun& run) { return run.options.orbits; })
      .def_property_readonly("bin_width", [](const CountRun& run) { return run.options.binWidth; })
      .def_property_readonly("total", [](const CountRun& run) { return run.result.totalGraphlets; })
      .def_property_readonly("cpu_seconds", [](const CountRun& run) { return run.result.figures.cpuSeconds; })
      .def_property_readonly("wall_seconds", [](const CountRun& run) { return run.result.figures.wallSeconds; })
      .def_property_readonly("threads", [](const CountRun& run) { return run.result.figures.threads; })
      .def("counts", [](const CountRun& run) { return countsDict(run.result); })
      .def("timeline",
           [](const CountRun& run) {
             py::list rows;
             for (const evtmotif::TimelineCount& row : run.result.timeline) {
               rows.append(py::make_tuple(row.start, py::str(row.code), row.count));
             }
             return rows;
           })
      .def("orbit_keys", [](const CountRun& run) { return run.result.orbitKeys; })
      .def("orbits", &orbitsDict)
      .def("gdv",
           [](const CountRun& run, const std::optional<std::string>& path,
              const std::optional<std::vector<std::string>>& keys) {
             const OrbitList list = orbitList(path, keys);
             std::ostringstream text;
             const std::size_t mismatched = writeGdv(text, run, list);
             return py::make_tuple(gdvRows(text.str(), list.columns), mismatched);
           })
      .def("write", &writeFiles);

  module.def(
      "count",
      [](const std::shared_ptr<const LoadedNetwork>& network, const py::object& progress, int32_t k_max,
         int32_t n_max, int64_t delta_t, bool causal, bool orbits, unsigned threads, int64_t binWidth) {
        auto run = std::make_shared<CountRun>();
        run->network = network;
        run->options = evtmotif::CountOptions{k_max, n_max, delta_t, causal, orbits, threads, binWidth};
        try {
          run->result = countInterruptibly(*network->network, run->options, progress);
        } catch (const std::system_error& error) {
          // The system refused to start a counting thread.
          raise(PyExc_RuntimeError, run::unstartableCountThreads(threads, error.what()));
        }
        raiseUnlessComplete(run->result.status);
        return run;
      },
      py::arg("network"), py::arg("progress"), py::kw_only(), py::arg("k_max"), py::arg("n_max"),
      py::arg("delta_t"), py::arg("causal"), py::arg("orbits"), py::arg("threads"), py::arg("bin_width"));

  // The command line's rules, so that the package and the programs take the same values.
  module.attr("MAX_THREADS") = run::kMaxThreads;
  module.attr("BAD_THREAD_COUNT") = run::errorLine(run::kBadThreadCount);
  module.attr("EMPTY_DELIMITER") = run::errorLine(run::kEmptyDelimiter);
  module.def("delimiter_from_option", &run::delimiterFromOption);
  module.def("unable_to_open", &run::unableToOpen);
  module.def("limit_not_positive", [](const std::string& name, const std::string& text) {
    return run::limitNotPositive(name, text);
  });

  module.def("output_names", [](const std::string& base, int32_t k_max, int32_t n_max, int64_t delta_t,
                                bool causal, bool directed) {
    const evtmotif::OutputNames names = evtmotif::outputNames(base, k_max, n_max, delta_t, causal, directed);
    py::dict dict;
    dict["counts"] = names.counts;
    dict["gdv"] = names.gdv;
    dict["graphlet_vector"] = names.graphletVector;
    dict["time"] = names.time;
    return dict;
  });
}
