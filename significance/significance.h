#pragma once

// Which graphlets matter: the counts of a network against the counts of
// randomized reference networks drawn from it.
//
//   evtmotif::SignificanceOptions options;
//   options.count = {.k_max = 3, .n_max = 3, .delta_t = 300};
//   evtmotif::SignificanceResult result = evtmotif::significance(*network, options);
//   // result.models[0].codes: one CodeStatistics per code, in byte order

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "api/evtmotif.h"
#include "significance/code_statistics.h"
#include "significance/reference_models.h"

namespace evtmotif {

struct SignificanceOptions {
  // Limits and causal rule of every count; `threads` (0: every CPU this
  // process may run on) is shared by the counts that run at once. Orbits are
  // not gathered.
  CountOptions count;
  uint32_t randomizations = 100;  // per model, at least 1
  std::vector<ReferenceModel> models = {ReferenceModel::kTimes};
  // Randomization i of every model is drawn from makeRandomStream(seed, i),
  // so a seed gives the same results whatever the threads or the machine.
  uint64_t seed = 1;
  // Counts that run at once, sharing the threads; each holds one randomized
  // network. 0: one per thread while their networks take at most about 1 GiB
  // together, fewer counts with more threads each past that.
  unsigned concurrentCounts = 0;
};

struct ModelStatistics {
  ReferenceModel model;
  std::vector<CodeStatistics> codes;  // every code of the data or of a randomization, byte order
};

struct SignificanceFigures {
  double cpuSeconds;           // of the whole process while the counts ran
  double wallSeconds;          // from the first count to the last
  double dataCountWallSeconds; // the count of the data, alone on every thread
  unsigned concurrentCounts;   // randomized counts running at once
  unsigned threads;            // threads of all of them together
};

struct SignificanceResult {
  // kComplete, or why a count could not be exact or was cancelled; then
  // `models` is empty.
  CountStatus status;
  CountResult observed;  // the count of the data
  std::vector<ModelStatistics> models;  // in the order of options.models
  SignificanceFigures figures;
};

// Called from one thread at a time each time a randomized count is done, with
// the number done so far and the number of all of them. Returning false
// cancels the rest (status kCancelled).
using RandomizationProgress = std::function<bool(std::size_t finished, std::size_t total)>;

// Counts the data on every thread, then `options.randomizations` reference
// networks of each model, several counts at once, and compares them code by
// code. Holds only the networks of the counts running at once and sums per
// code, so memory does not grow with the randomizations. A data count that
// fails ends the run with its status. A request on `stop`, from any thread,
// cancels the counts under way within moments (status kCancelled).
// Throws std::invalid_argument for zero randomizations or no model.
SignificanceResult significance(const TemporalNetwork& network, const SignificanceOptions& options,
                                const RandomizationProgress& progress = {}, std::stop_token stop = {});

// The significance file of each model, in the order of `models`:
// <base>_d[D][c]significance_<k_max>_<n_max>_<delta_t>.txt, with "_<model>"
// after the base when there are several models; D for a directed network.
std::vector<std::string> significanceFileNames(const std::string& base, int32_t k_max, int32_t n_max,
                                               int64_t delta_t, bool causal,
                                               const std::vector<ReferenceModel>& models, bool directed = false);

}  // namespace evtmotif
