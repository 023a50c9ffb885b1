// estimate() and its result: estimated counts from a sample of the roots, run
// without the GIL and interruptible as count() is.

#include <cstdint>
#include <memory>
#include <optional>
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
#include "run/estimate_run.h"
#include "run/messages.h"

namespace py = pybind11;

namespace {

// Shares ownership of the network, so a result that Python still holds keeps it alive: writing the
// files reads its directed flag long after the estimate has ended.
struct EstimateRun {
  std::shared_ptr<const LoadedNetwork> network;
  evtmotif::CountOptions options;
  evtmotif::EstimateResult result;
};

std::vector<std::string> writeFiles(const EstimateRun& run, const std::string& base) {
  std::string error;
  std::optional<std::vector<std::string>> written;
  {
    // The lock is given up for the file writing only. It is back when this block closes, which the
    // raise below needs, since it sets a Python error.
    py::gil_scoped_release released;
    // An estimate made here has no program start: the time file holds its wall time.
    written = run::writeEstimateFiles(base, run.options, run.result, run.result.figures.wallSeconds,
                                      run.network->network->directed, &error);
  }
  // No value means the writing failed, and `error` then becomes the text of the OSError.
  if (!written) raiseOSError(error);
  return *written;
}

}  // namespace

void addEstimateBindings(py::module_& module) {
  // The holder is a shared_ptr to match what estimate() returns. No constructor is bound, so
  // Python gets these objects only from estimate().
  py::class_<EstimateRun, std::shared_ptr<EstimateRun>>(module, "EstimateRun", "The result of one estimate.")
      .def_property_readonly("k_max", [](const EstimateRun& run) { return run.options.k_max; })
      .def_property_readonly("n_max", [](const EstimateRun& run) { return run.options.n_max; })
      .def_property_readonly("delta_t", [](const EstimateRun& run) { return run.options.delta_t; })
      .def_property_readonly("causal", [](const EstimateRun& run) { return run.options.causal; })
      .def_property_readonly("fraction", [](const EstimateRun& run) { return run.result.fraction; })
      .def_property_readonly("seed", [](const EstimateRun& run) { return run.result.seed; })
      .def_property_readonly("roots_counted", [](const EstimateRun& run) { return run.result.rootsCounted; })
      .def_property_readonly("roots", [](const EstimateRun& run) { return run.result.roots; })
      .def_property_readonly("sampled_blocks", [](const EstimateRun& run) { return run.result.sampledBlocksCounted; })
      .def_property_readonly("total", [](const EstimateRun& run) { return run.result.totalEstimate; })
      .def_property_readonly("total_se", [](const EstimateRun& run) { return run.result.totalSe; })
      .def_property_readonly("total_relative_se", [](const EstimateRun& run) { return run.result.totalRelativeSe; })
      .def_property_readonly("cpu_seconds", [](const EstimateRun& run) { return run.result.figures.cpuSeconds; })
      .def_property_readonly("wall_seconds", [](const EstimateRun& run) { return run.result.figures.wallSeconds; })
      .def_property_readonly("threads", [](const EstimateRun& run) { return run.result.figures.threads; })
      .def("rows",
           [](const EstimateRun& run) {
             py::list rows;
             // One tuple a row, in the order of the result: code, estimate, standard error, low
             // and high. The position is all that tells the numbers apart in Python.
             for (const evtmotif::GraphletEstimate& row : run.result.rows) {
               rows.append(py::make_tuple(py::str(row.code), row.estimate, row.se, row.low, row.high));
             }
             return rows;
           })
      .def("write", &writeFiles);

  // pybind11 pairs these names with the lambda's parameters by position, and kw_only() takes up
  // none. Swapping k_max and n_max in one place alone would still compile and would exchange their
  // values. Everything after the network must be passed by name.
  module.def(
      "estimate",
      [](const std::shared_ptr<const LoadedNetwork>& network, int32_t k_max, int32_t n_max, int64_t delta_t,
         double fraction, uint64_t seed, bool causal, unsigned threads) {
        auto run = std::make_shared<EstimateRun>();
        run->network = network;
        // Options not named here, such as orbits and binWidth, keep their defaults. Designated
        // initialisers must follow the order in which the struct declares its fields.
        run->options = evtmotif::CountOptions{.k_max = k_max, .n_max = n_max, .delta_t = delta_t, .causal = causal,
                                              .threads = threads};
        try {
          // The work refers to `network` and `run` by reference, so it must have ended before this
          // call returns or throws. The stop token is how a cancellation reaches the estimate. The
          // second callable is empty because there is no progress to report, unlike in count().
          run->result = runInterruptibly(
              [&](std::stop_token stop) {
                return evtmotif::estimate(*network->network, run->options, fraction, seed, std::move(stop));
              },
              [] {});
        } catch (const std::system_error& error) {
          // The system refused to start a counting thread.
          PyErr_SetString(PyExc_RuntimeError, run::unstartableCountThreads(threads, error.what()).c_str());
          // Picks up the Python error set just above; the two belong together, and both need the
          // GIL.
          throw py::error_already_set();
        }
        // Overflow or too many nodes raises OverflowError and a cancelled run RuntimeError, so
        // Python receives only complete estimates.
        raiseUnlessComplete(run->result.status);
        return run;
      },
      py::arg("network"), py::kw_only(), py::arg("k_max"), py::arg("n_max"), py::arg("delta_t"),
      py::arg("fraction"), py::arg("seed"), py::arg("causal"), py::arg("threads"));
  // Built once, as the module is set up, and read from Python as a plain attribute.
  module.attr("BAD_ESTIMATE_FRACTION") = run::errorLine(run::kBadEstimateFraction);
}
