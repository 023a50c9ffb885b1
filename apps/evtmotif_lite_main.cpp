// evtmotif_lite: the reduced counter. Five arguments, white-space separated
// integer input, one counts file.

#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <string>

#include "counting/lite_graphlet_count.h"
#include "network/lite_temporal_network.h"
#include "network/text_parsing.h"
#include "platform/heap_growth.h"
#include "run/arguments.h"
#include "run/limits.h"
#include "run/exit_status.h"
#include "run/messages.h"
#include "run/result_files.h"

int main(int argc, char* argv[]) {
  run::ignoreBrokenPipe();
  evtmotif::growHeapsInLargeSteps();
  run::removeResultsOnSignals(argv[0]);
  // Tested before the argument count, which a lone version argument would fail.
  if (run::onlyArgumentAsksForVersion(argc, argv)) return run::printVersion("evtmotif_lite");
  if (argc - 1 != 5) {
    std::cout << "usage: " << argv[0] << " <input_file> <k_max> <n_max> <delta_t> <output_file>\n";
    return run::kExitUsageOrOutput;
  }
  const std::string inputF = argv[1];
  const std::string k_tmp = argv[2];
  const std::string n_tmp = argv[3];
  const std::string delta_tmp = argv[4];
  const std::string outputF = argv[5];
  // The limits are checked as text, before the input is loaded and before the parsing below relies
  // on them.
  if (!run::limitsAreValid(k_tmp, n_tmp, delta_tmp)) return run::kExitUsageOrOutput;

  const auto network = inputF.find(',') != std::string::npos
                           ? std::make_unique<lite::TemporalNetwork>(lite::split(inputF, ','))
                           : std::make_unique<lite::TemporalNetwork>(inputF);

  const int32_t k_max = text::parseInt(k_tmp);
  const int32_t n_max = text::parseInt(n_tmp);
  const int64_t delta_t = text::parseLongLong(delta_tmp);

  run::ResultFiles outputs;
  // Opened before counting, so an output that cannot be created ends the run before that work is
  // spent. The text reaches its final name only through commit() below.
  std::ofstream* outputFile = outputs.open(outputF);
  if (outputFile == nullptr) return run::fail(run::unableToWrite(outputF));
  try {
    // n_max goes before k_max here, the reverse of the command line; both are int32_t, so a swap
    // would compile unnoticed. The network stays owned by this function.
    if (!lite::graphletCount(network.get(), n_max, k_max, delta_t, outputFile)) return run::kExitUsageOrOutput;
  } catch (const std::bad_alloc&) {
    return run::fail(run::countOutOfMemory(k_max, n_max, delta_t, "smaller limits"));
  }
  std::string failed;
  if (!outputs.commit(&failed)) return run::fail(run::unableToWrite(failed));
  // Input that loaded only in part is still counted and its file committed; the exit status alone
  // tells the caller here.
  return network->loadReportedError() ? run::kExitPartialInput : run::kExitClean;
}
