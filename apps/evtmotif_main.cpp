// evtmotif: counts the temporal graphlets of a network and writes the counts,
// the node graphlet degree vectors and, on request, a graphlet vector file.

#include <ctime>
#include <iostream>
#include <memory>

#include "platform/heap_growth.h"
#include "run/arguments.h"
#include "run/count_run.h"
#include "run/estimate_run.h"
#include "run/result_files.h"

int main(int argc, char* argv[]) {
  run::ignoreBrokenPipe();
  evtmotif::growHeapsInLargeSteps();
  run::removeResultsOnSignals(argv[0]);
  if (run::onlyArgumentAsksForVersion(argc, argv)) return run::printVersion("evtmotif");
  const std::time_t start = std::time(nullptr);
  run::RunArguments arguments;
  if (const auto status = run::parseRunArguments(argc, argv, arguments, std::cout)) return *status;

  const std::unique_ptr<TemporalNetwork> network =
      run::loadInput(arguments.input, arguments.delimiter, arguments.quiet, arguments.threads, arguments.directed);
  if (!network) return run::kExitUsageOrOutput;
  if (arguments.estimateFraction) {
    return run::runEstimate(arguments, *network, network->loadReportedError(), start);
  }
  return run::runCount(arguments, *network, network->loadReportedError(), start);
}
