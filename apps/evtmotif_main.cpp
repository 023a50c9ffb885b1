// evtmotif: counts the temporal graphlets of a network and writes the counts,
// the node graphlet degree vectors and, on request, a graphlet vector file.

#include <ctime>
#include <iostream>
#include <memory>

#include "api/evtmotif.h"
#include "apps/program_support.h"
#include "apps/run_driver.h"

int main(int argc, char* argv[]) {
  program::ignoreBrokenPipe();
  const std::time_t start = std::time(nullptr);
  RunArguments arguments;
  if (const auto status = parseRunArguments(argc, argv, arguments, std::cout)) return *status;

  const std::unique_ptr<TemporalNetwork> network =
      program::loadInput(arguments.input, arguments.delimiter, arguments.quiet, arguments.threads);
  if (!network) return kExitUsageOrOutput;
  return runCount(arguments, *network, network->loadReportedError(), start);
}
