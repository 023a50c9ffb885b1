/*
 * Loads a network and reports on the console what the loader found. loadInput passes the loader a
 * sink from loaderMessages, then gives the self-loop count and the network's own findings to
 * reportLoad.
 */
#include "run/load_input.h"

#include <iostream>
#include <new>
#include <system_error>

#include "api/evtmotif.h"
#include "run/messages.h"

namespace run {

// Without quiet, selfLoops is left untouched, so the caller must set it to 0 first; reportLoad
// then prints no summary.
evtmotif::MessageSink loaderMessages(bool quiet, std::size_t* selfLoops) {
  return quiet ? evtmotif::withoutSelfLoopNotices(evtmotif::standardOutputSink(), selfLoops)
               : evtmotif::standardOutputSink();
}

void reportLoad(std::size_t selfLoops, const std::string& formatErrorDetail, std::size_t firstOutOfOrderLine) {
  if (selfLoops > 0) std::cout << evtmotif::selfLoopSummary(selfLoops);
  if (!formatErrorDetail.empty()) std::cerr << formatErrorDetail << std::endl;
  if (firstOutOfOrderLine > 0) {
    std::cerr << notInTimeOrder(firstOutOfOrderLine) << std::endl;
  }
}

std::unique_ptr<TemporalNetwork> loadInput(const std::string& input, const std::string& delimiter, bool quiet,
                                           unsigned threads, bool directed) {
  std::size_t selfLoops = 0;
  std::unique_ptr<TemporalNetwork> network;
  try {
    network = evtmotif::load(input, {.delimiter = delimiter, .directed = directed, .threads = threads},
                             loaderMessages(quiet, &selfLoops));
  } catch (const std::bad_alloc&) {
    // The loader's first line is still open.
    std::cout << '\n' << loadOutOfMemory(input) << std::endl;
    return nullptr;
  } catch (const std::system_error& error) {
    std::cout << '\n' << unstartableLoadingThreads(input, threads, error.what()) << std::endl;
    return nullptr;
  }
  // Reached only with a loaded network. Malformed or unordered input is reported but still
  // returned, so a caller that cares must ask the network itself.
  reportLoad(selfLoops, network->formatErrorDetail(), network->firstOutOfOrderLine());
  return network;
}

}  // namespace run
