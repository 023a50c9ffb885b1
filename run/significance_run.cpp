/*
 * Carries a significance run from parsed arguments to an exit status. The network is loaded first,
 * then the output files are reserved, the data and the randomized networks are counted, and the
 * results are written and renamed by SignificanceFiles. Failures on the way return early with a
 * message, and exceptions from counting are turned into console text and a status here. Console
 * text goes to standard output, while the progress line goes to standard error.
 */
#include "run/significance_run.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <system_error>

#include "api/evtmotif.h"
#include "network/text_parsing.h"
#include "run/arguments.h"
#include "run/exit_status.h"
#include "run/load_input.h"
#include "run/messages.h"
#include "run/run_files.h"

namespace run {

namespace {

std::string countingLine(int32_t k_max, int32_t n_max, bool causal, uint32_t randomizations,
                         const std::vector<evtmotif::ReferenceModel>& models) {
  std::string line = "Counting graphlets with k=" + std::to_string(k_max) + " and n=" + std::to_string(n_max);
  if (causal) line += " (counting only 'causal' graphlets)";
  line += " in the data and in " + std::to_string(randomizations) +
          (randomizations == 1 ? " randomized network" : " randomized networks");
  // One model is named; any other number gets the fixed wording for both, so a further model would
  // need this text changed.
  if (models.size() == 1) {
    line += std::string(" of the ") + evtmotif::modelName(models[0]) + " model...";
  } else {
    line += " of each of the times and links models...";
  }
  return line;
}

// "randomization # i of n counted  [m min elapsed]" on standard error.
evtmotif::RandomizationProgress progressLine(std::time_t start) {
  // start is captured by value, since the callback outlives this function's parameter.
  return [start](std::size_t finished, std::size_t total) {
    // The cast drops the fraction, so 119 seconds show as 1 minute.
    const auto minutes = static_cast<long long>(std::difftime(std::time(nullptr), start) / 60);
    // The carriage return makes each report overwrite the one before, and with no line feed to
    // trigger output the flush below is needed to show it.
    std::fprintf(stderr, "\rrandomization # %zu of %zu counted  [%lld min elapsed]", finished, total, minutes);
    std::fflush(stderr);
    return true;
  };
}

}  // namespace

int runSignificance(const SignificanceArguments& arguments, std::time_t start) {
  // Resolved here rather than left at 0 so that the message about unstartable threads can give the
  // real number.
  const unsigned threads = arguments.threads != 0 ? arguments.threads : evtmotif::availableCpuCount();
  const std::unique_ptr<TemporalNetwork> network =
      loadInput(arguments.input, arguments.delimiter, arguments.quiet, 0, arguments.directed);
  if (!network) return kExitUsageOrOutput;

  const int32_t k_max = text::parseInt(arguments.kText);
  const int32_t n_max = text::parseInt(arguments.nText);
  const int64_t delta_t = text::parseLongLong(arguments.deltaText);

  // Every output file is reserved before counting, so a wrong path costs no counting time.
  const evtmotif::CountOptions count{
      .k_max = k_max, .n_max = n_max, .delta_t = delta_t, .causal = arguments.causal, .threads = threads};
  SignificanceFiles files;
  std::string error;
  // The file names depend on the direction recorded in the loaded network, so reserving has to
  // follow loading.
  if (!files.reserve(arguments.outputBase, count, arguments.models, &error, network->directed)) return fail(error);

  std::cout << countingLine(k_max, n_max, arguments.causal, arguments.randomizations, arguments.models) << std::endl;
  evtmotif::SignificanceOptions options;
  options.count = count;
  options.randomizations = arguments.randomizations;
  options.models = arguments.models;
  options.seed = arguments.seed;
  try {
    // A quiet run passes an empty function in place of the progress callback.
    const evtmotif::SignificanceResult result = evtmotif::significance(
        *network, options, arguments.quiet ? evtmotif::RandomizationProgress{} : progressLine(start));
    // Moves off the progress line, which has no line feed of its own.
    std::cout << '\n';
    // Either status ends the run before files.write, so no result file is renamed into place.
    if (result.status == evtmotif::CountStatus::kCountOverflow ||
        result.status == evtmotif::CountStatus::kTooManyNodes) {
      return fail(countFailure(result.status));
    }
    std::cout << "Finished counting, CPU time: " << result.figures.cpuSeconds
              << " seconds; wall time:" << result.figures.wallSeconds << " seconds\n";
    std::cout << "Generating output..." << std::endl;

    if (!files.write(result.observed, result.models, &error)) return fail(error);
  } catch (const std::bad_alloc&) {
    // Each count that runs at once holds a randomized network and tables of its own.
    std::cout << '\n' << countOutOfMemory(k_max, n_max, delta_t, "smaller limits or a smaller -p") << std::endl;
    return kExitUsageOrOutput;
  } catch (const std::system_error& error) {
    // The system refused to start a counting thread.
    std::cout << '\n' << unstartableCountThreads(threads, error.what()) << std::endl;
    return kExitUsageOrOutput;
  }
  // Read again after the files are in place, so unlike the wall time above it also covers loading
  // and writing.
  const double elapsed = std::difftime(std::time(nullptr), start);
  std::cout << "Total running time: " << elapsed << " seconds" << std::endl;
  // Input that loaded with a reported error still yields results, and the status marks them as
  // partial.
  return network->loadReportedError() ? kExitPartialInput : kExitClean;
}

}  // namespace run
