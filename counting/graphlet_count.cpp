/*
 * Runs one count from console banner to output files. The limits are packed into one options
 * value, the count goes through the caller's function or the in-process engine, and the result's
 * status is checked before anything is written. The counts file comes first, then the degree
 * vectors when orbits are wanted.
 */
#include "counting/graphlet_count.h"

#include <ctime>
#include <iostream>

#include "counting/count_failure.h"
#include "counting/engine/graphlet_engine.h"
#include "counting/timed_count.h"
#include "network/message_sink.h"
#include "output/counts_file.h"
#include "output/gdv_file.h"
#include "output/orbit_list.h"
#include "output/progress_line.h"

bool graphletCount(TemporalNetwork* network, int32_t n_max, int32_t k_max, int64_t delta_t,
                   std::ofstream* countsOut, std::ofstream* gdvOut, int32_t useOrbitList,
                   std::string orbitListFile, unsigned threads, bool showProgress,
                   const CountFunction& countFunction) {
  const std::vector<TEvent>& events = network->events;
  std::cout << "Counting graphlets with k=" << k_max << " and n=" << n_max;
  if (ONLY_CAUSAL_EVENTS) std::cout << " (counting only 'causal' graphlets)";
  std::cout << "..." << std::endl;

  const std::time_t wallStart = std::time(nullptr);
  const std::time_t progressStart = std::time(nullptr);

  // Zero threads becomes one here, and orbits are gathered only when the degree vectors will be
  // written.
  const evtmotif::CountOptions options{.k_max = k_max,
                                       .n_max = n_max,
                                       .delta_t = delta_t,
                                       .causal = ONLY_CAUSAL_EVENTS,
                                       .orbits = useOrbitList != 0,
                                       .threads = std::max(1u, threads)};
  evtmotif::CountResult result;
  // An empty std::function tests false, which selects the in-process count. A given function
  // receives the start time only when progress is to be shown.
  if (countFunction) {
    result = countFunction(options, showProgress ? std::optional<std::time_t>(progressStart) : std::nullopt);
  } else if (showProgress) {
    // The callback holds this object by reference, so it has to live until timedCount returns.
    ProgressLine progress(events, progressStart);
    result = timedCount(options, [&](const evtmotif::CountOptions& resolved) {
      return countGraphlets(*network, resolved, [&](std::size_t first, std::size_t end) {
        progress.report(first, end);
        return true;
      });
    });
  } else {
    result = timedCount(options, [&](const evtmotif::CountOptions& resolved) { return countGraphlets(*network, resolved); });
  }

  // This test stands before the writers, so on either failure both output streams are left
  // untouched and open.
  if (result.status == evtmotif::CountStatus::kCountOverflow ||
      result.status == evtmotif::CountStatus::kTooManyNodes) {
    std::cout << '\n' << countFailureLine(result.status);
    std::cout.flush();
    return false;
  }

  const std::time_t wallEnd = std::time(nullptr);
  const double wallSeconds = std::difftime(wallEnd, wallStart);
  std::cout << "\nFinished graphlet counting, CPU time: " << result.figures.cpuSeconds
            << " seconds; wall time:" << wallSeconds << " seconds\n";
  std::cout << "Generating output..." << std::endl;

  writeCountsFile(result, *countsOut);
  // Without orbits `gdvOut` is not dereferenced and may be null. The orbit list is read only now,
  // so if reading it throws, the counts have already gone to their stream.
  if (useOrbitList != 0) {
    writeGdvFile(*gdvOut, result, readOrbitList(orbitListFile), network->nodeIds, evtmotif::standardOutputSink());
    gdvOut->close();
  }
  return true;
}
