/*
 * Loads a network and turns two failures, exhausted memory and threads that cannot start, into a
 * console line and a null pointer; any other exception goes on to the caller. The self-loop
 * counter lives in loadInput: the quiet sink gets its address, and reportLoad reads it once
 * loading has returned.
 */
#include "apps/program_loading.h"

#include <iostream>
#include <new>
#include <system_error>

#include "api/evtmotif.h"
#include "apps/program_support.h"

namespace program {

// Without `quiet` the counter is not handed on, so it keeps its 0 and reportLoad prints no summary
// line.
evtmotif::MessageSink loaderMessages(bool quiet, std::size_t* selfLoops) {
  return quiet ? evtmotif::withoutSelfLoopNotices(evtmotif::standardOutputSink(), selfLoops)
               : evtmotif::standardOutputSink();
}

void reportLoad(std::size_t selfLoops, const std::string& formatErrorDetail, std::size_t firstOutOfOrderLine) {
  if (selfLoops > 0) std::cout << evtmotif::selfLoopSummary(selfLoops);
  if (!formatErrorDetail.empty()) std::cerr << formatErrorDetail << std::endl;
  if (firstOutOfOrderLine > 0) {
    std::cerr << "warning: the input is not in time order at line " << firstOutOfOrderLine
              << "; successors are searched in file order, see README" << std::endl;
  }
}

std::unique_ptr<TemporalNetwork> loadInput(const std::string& input, const std::string& delimiter, bool quiet,
                                           unsigned threads) {
  std::size_t selfLoops = 0;
  std::unique_ptr<TemporalNetwork> network;
  try {
    network = evtmotif::load(input, {.delimiter = delimiter, .directed = false, .threads = threads},
                             loaderMessages(quiet, &selfLoops));
  } catch (const std::bad_alloc&) {
    // The loader's first line is still open.
    std::cout << '\n' << loadOutOfMemoryMessage(input) << std::endl;
    // Returning here skips reportLoad, which needs a loaded network to ask for its error detail.
    return nullptr;
  } catch (const std::system_error& error) {
    std::cout << '\n' << unstartableLoadingThreadsMessage(input, threads, error.what()) << std::endl;
    return nullptr;
  }
  reportLoad(selfLoops, network->formatErrorDetail(), network->firstOutOfOrderLine());
  return network;
}

}  // namespace program
