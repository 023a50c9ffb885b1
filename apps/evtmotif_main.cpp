// evtmotif: counts the temporal graphlets of a network and writes the counts,
// the node graphlet degree vectors and, on request, a graphlet vector file.

#include <ctime>
#include <iostream>
#include <memory>
#include <new>

#include "api/evtmotif.h"
#include "apps/program_support.h"
#include "apps/run_driver.h"

int main(int argc, char* argv[]) {
  program::ignoreBrokenPipe();
  const std::time_t start = std::time(nullptr);
  RunArguments arguments;
  if (const auto status = parseRunArguments(argc, argv, arguments, std::cout)) return *status;

  std::size_t selfLoops = 0;
  std::unique_ptr<TemporalNetwork> network;
  try {
    network = evtmotif::load(arguments.input, {.delimiter = arguments.delimiter, .directed = false},
                             loaderMessages(arguments, &selfLoops));
  } catch (const std::bad_alloc&) {
    std::cout << "\nERROR: not enough memory to load '" << arguments.input << "'" << std::endl;
    return kExitUsageOrOutput;
  }
  reportLoad(selfLoops, network->formatErrorDetail(), network->firstOutOfOrderLine());
  return runCount(arguments, *network, network->loadReportedError(), start);
}
