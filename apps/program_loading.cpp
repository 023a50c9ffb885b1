#include "apps/program_loading.h"

#include <cstddef>
#include <iostream>
#include <new>

#include "api/evtmotif.h"
#include "apps/program_support.h"

namespace program {

std::unique_ptr<TemporalNetwork> loadInput(const std::string& input, const std::string& delimiter, bool quiet) {
  std::size_t selfLoops = 0;
  const evtmotif::MessageSink messages =
      quiet ? evtmotif::withoutSelfLoopNotices(evtmotif::standardOutputSink(), &selfLoops)
            : evtmotif::standardOutputSink();
  std::unique_ptr<TemporalNetwork> network;
  try {
    network = evtmotif::load(input, {.delimiter = delimiter, .directed = false}, messages);
  } catch (const std::bad_alloc&) {
    // The loader's first line is still open.
    std::cout << '\n' << loadOutOfMemoryMessage(input) << std::endl;
    return nullptr;
  }
  if (selfLoops > 0) std::cout << evtmotif::selfLoopSummary(selfLoops);
  if (!network->formatErrorDetail().empty()) std::cerr << network->formatErrorDetail() << std::endl;
  if (network->firstOutOfOrderLine() > 0) {
    std::cerr << "warning: the input is not in time order at line " << network->firstOutOfOrderLine()
              << "; successors are searched in file order, see README" << std::endl;
  }
  return network;
}

}  // namespace program
