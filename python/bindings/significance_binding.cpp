// significance() and its result: counts of the data against randomized
// reference networks, run without the GIL and interruptible as count() is.

#include <atomic>
#include <cstdint>
#include <fstream>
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
#include "run/messages.h"
#include "run/run_files.h"
#include "significance/significance.h"

namespace py = pybind11;

namespace {

// Compares the counts of a network with those of randomized networks and hands the outcome to
// Python as a SignificanceRun. significance() fills in the options, runs the work on another
// thread through significanceInterruptibly and then moves the results into the run. From there on
// the bound methods only read it: statistics() builds Python lists and write() produces files. The
// observed count keeps its network with it, which write() asks whether the events are directed.
struct SignificanceRun {
  evtmotif::SignificanceOptions options;
  std::shared_ptr<CountRun> observed;  // the count of the data
  std::vector<evtmotif::ModelStatistics> models;
  evtmotif::SignificanceFigures figures;
};

// The counting side stores the number of finished randomizations, and the calling thread reads it
// between waits and calls Python with the GIL held. The lambdas refer to locals of this function,
// which must outlive the work; runInterruptibly returns or throws only after the work has ended.
evtmotif::SignificanceResult significanceInterruptibly(const TemporalNetwork& network,
                                                       const evtmotif::SignificanceOptions& options,
                                                       const py::object& progress) {
  // Workers report one at a time; the waiting thread passes the latest figure on.
  std::atomic<std::size_t> finished{0};
  evtmotif::RandomizationProgress onRandomization;
  if (!progress.is_none()) {
    // Called from the work, which runs without the GIL, so it stores the number and must not call
    // progress itself. Relaxed order is enough, as no other data is read on the strength of this
    // number.
    onRandomization = [&](std::size_t done, std::size_t) {
      finished.store(done, std::memory_order_relaxed);
      return true;
    };
  }
  // Counts the steps of all models together: 2 models with 1000 randomizations each give 2000. The
  // product is formed in std::size_t, not in 32 bits.
  const std::size_t total = options.models.size() * std::size_t{options.randomizations};
  std::size_t shown = 0;
  auto report = [&](std::size_t done) {
    // Drops a figure that was already passed on. As shown starts at 0, Python gets no call before
    // the first randomization is done.
    if (progress.is_none() || done == shown) return;
    shown = done;
    progress(done, total);
  };
  evtmotif::SignificanceResult result = runInterruptibly(
      [&](std::stop_token stop) {
        return evtmotif::significance(network, options, onRandomization, std::move(stop));
      },
      [&] { report(finished.load(std::memory_order_relaxed)); });
  // The wait loop ends without another report once the work is ready, so the full figure may not
  // have been passed on yet. If it has, report() drops the repeat.
  if (result.status == evtmotif::CountStatus::kComplete) report(total);
  return result;
}

py::object optionalFloat(const std::optional<double>& value) {
  if (!value) return py::none();
  return py::float_(*value);
}

// Per model, in the order asked for: (model name, rows), a row being
// (code, observed, mean, sd, z or None, p_ge, p_le).
py::list statisticsList(const SignificanceRun& run) {
  py::list models;
  for (const evtmotif::ModelStatistics& model : run.models) {
    py::list rows;
    for (const evtmotif::CodeStatistics& entry : model.codes) {
      // A missing z becomes None, so it cannot be mistaken for a z of 0.
      rows.append(py::make_tuple(py::str(entry.code), py::int_(entry.observed), entry.mean, entry.sd,
                                 optionalFloat(entry.z), entry.fractionAtLeast, entry.fractionAtMost));
    }
    models.append(py::make_tuple(py::str(evtmotif::modelName(model.model)), rows));
  }
  return models;
}

// The files the program writes for `base`: the counts file of the data, then
// one significance file per model. Returns the names written.
std::vector<std::string> writeFiles(const SignificanceRun& run, const std::string& base) {
  run::SignificanceFiles files;
  std::string error;
  bool written = false;
  {
    py::gil_scoped_release released;
    // The && keeps write() from running when reserve() has failed.
    written = files.reserve(base, run.options.count, run.options.models, &error,
                            run.observed->network->network->directed) &&
              files.write(run.observed->result, run.models, &error);
  }
  // Raised after the block above, because setting a Python exception needs the GIL.
  if (!written) raiseOSError(error);
  return files.names();
}

}  // namespace

void addSignificanceBindings(py::module_& module) {
  py::class_<SignificanceRun, std::shared_ptr<SignificanceRun>>(module, "SignificanceRun",
                                                                "The result of one significance run.")
      .def_property_readonly("randomizations", [](const SignificanceRun& run) { return run.options.randomizations; })
      .def_property_readonly("seed", [](const SignificanceRun& run) { return run.options.seed; })
      .def_property_readonly("observed", [](const SignificanceRun& run) { return run.observed; })
      .def_property_readonly("cpu_seconds", [](const SignificanceRun& run) { return run.figures.cpuSeconds; })
      .def_property_readonly("wall_seconds", [](const SignificanceRun& run) { return run.figures.wallSeconds; })
      .def_property_readonly("threads", [](const SignificanceRun& run) { return run.figures.threads; })
      .def_property_readonly("concurrent_counts",
                             [](const SignificanceRun& run) { return run.figures.concurrentCounts; })
      .def("statistics", &statisticsList)
      .def("write", &writeFiles);

  module.def(
      "significance",
      [](const std::shared_ptr<const LoadedNetwork>& network, const py::object& progress, int32_t k_max,
         int32_t n_max, int64_t delta_t, bool causal, unsigned threads, uint32_t randomizations,
         const std::string& model, uint64_t seed) {
        auto run = std::make_shared<SignificanceRun>();
        run->options.count = evtmotif::CountOptions{k_max, n_max, delta_t, causal, false, threads};
        run->options.randomizations = randomizations;
        // The model text is parsed before any counting, so a bad one raises ValueError at once.
        const std::optional<std::vector<evtmotif::ReferenceModel>> models = evtmotif::parseModels(model);
        if (!models) throw py::value_error(run::errorLine(run::kBadModel));
        run->options.models = *models;
        run->options.seed = seed;
        evtmotif::SignificanceResult result;
        // Covers the start of the thread in runInterruptibly as well as an error thrown inside the
        // work, which the future rethrows in the calling thread.
        try {
          result = significanceInterruptibly(*network->network, run->options, progress);
        } catch (const std::system_error& error) {
          // The system refused to start a counting thread.
          PyErr_SetString(PyExc_RuntimeError, run::unstartableCountThreads(threads, error.what()).c_str());
          throw py::error_already_set();
        }
        // The status is looked at before anything is moved out of result.
        raiseUnlessComplete(result.status);
        // The count is stored with the network and limits it was made with; writeFiles reads the
        // directed flag through this network.
        run->observed = std::make_shared<CountRun>(CountRun{network, run->options.count, std::move(result.observed)});
        run->models = std::move(result.models);
        run->figures = result.figures;
        return run;
      },
      py::arg("network"), py::arg("progress"), py::kw_only(), py::arg("k_max"), py::arg("n_max"),
      py::arg("delta_t"), py::arg("causal"), py::arg("threads"), py::arg("randomizations"), py::arg("model"),
      py::arg("seed"));
}
