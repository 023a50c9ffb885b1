// evtmotif: counts the temporal graphlets of a network and writes the counts,
// the node graphlet degree vectors and, on request, a graphlet vector file.

#include <ctime>
#include <iostream>

#include "api/evtmotif.h"
#include "apps/run_driver.h"

int main(int argc, char* argv[]) {
  const std::time_t start = std::time(nullptr);
  RunArguments arguments;
  if (const auto status = parseRunArguments(argc, argv, arguments, std::cout)) return *status;
  const auto network = evtmotif::load(arguments.input, {.delimiter = arguments.delimiter, .directed = false},
                                      evtmotif::standardOutputSink());
  return runCount(arguments, *network, start);
}
