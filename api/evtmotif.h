#pragma once

// The evtmotif library: load a temporal network, count its temporal graphlets
// and write the program's result files. Every front end (the programs, the
// bindings, later tools) goes through these entry points, so all of them give
// the same numbers.
//
//   #include "api/evtmotif.h"
//   auto network = evtmotif::load("net.tsv", {}, [](std::string_view) {});
//   evtmotif::CountResult result = evtmotif::count(*network, {.k_max = 3, .n_max = 3, .delta_t = 300});
//
// Counting takes the network by const reference and keeps no state between
// calls: one network can be counted any number of times, with any options,
// from any number of threads at once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "platform/cpu_count.h"
#include "catalog/graphlet_catalog.h"
#include "counting/count_types.h"
#include "network/event.h"
#include "network/message_sink.h"
#include "network/temporal_network.h"
#include "output/counts_file.h"
#include "output/estimate_result.h"
#include "output/estimates_file.h"
#include "output/gdv_file.h"
#include "output/orbit_list.h"
#include "output/progress_line.h"
#include "output/timeline_file.h"
#include "output/vector_file.h"

namespace evtmotif {

// Records defined beside the code that fills them, named here as part of the API:
// CountOptions, CountStatus, GraphletCount, NodeOrbitCount, CountFigures,
// CountResult, ProgressCallback, RootBlockSource, RootRangeSource, kMaxGraphletNodes
// (counting/count_types.h), MessageSink (network/message_sink.h), LabelledEvent
// (network/temporal_network.h).

// Counts every graphlet rooted at every event of `network`. `progress`, when
// given, may cancel the count. A request on `stop`, from any thread, cancels
// it sooner: before the next event's states are extended (a block of roots
// can take seconds). The causal rule comes from `options` alone (the flag
// ONLY_CAUSAL_EVENTS is not read). Running out of memory throws
// std::bad_alloc, and a counting thread that the system refuses to start
// throws std::system_error, both after every thread of the count has ended.
CountResult count(const TemporalNetwork& network, const CountOptions& options, const ProgressCallback& progress = {},
                  std::stop_token stop = {});

// Counts only the roots that `rootBlocks` hands out (RootBlockSource,
// counting/count_types.h), for a count shared between processes: the tables of
// counts over disjoint blocks add up to those of their union.
CountResult countRootBlocks(const TemporalNetwork& network, const CountOptions& options,
                            const RootBlockSource& rootBlocks);

// Counts the part `part` of `parts` of the count of `network`, for processes
// that each hold the whole network and do not talk while they count: a part
// keeps the graphlets whose first two events (their codes and nodes) hash to
// it, and part 0 also the graphlets of one event, so each part merges all
// that one count would and the parts' tables add up to the whole count's.
// `progress` is as for count(); every part visits and grows every root. With
// a bin width, each part's timeline holds its part of every bin, and the
// parts' timelines add up bin by bin.
CountResult countPart(const TemporalNetwork& network, const CountOptions& options, uint32_t part, uint32_t parts,
                      const ProgressCallback& progress = {});

// Counts only the roots at the positions `ranges` ([first, end) of the
// network's time-ordered event list, in list order; an event equal to the one
// before it belongs to its first copy's range), for a count shared between
// processes that each hold a part of the list. `progress` is told of the
// positions as their roots are started, in order. With a bin width, a bin
// split between processes' ranges is counted in pieces that add up. Once the
// ranges are counted, `moreRanges` (RootRangeSource) is asked for more, on
// the calling thread, until it gives none; they are counted into the same
// tables, so that processes can hand each other work as they run out.
CountResult countRootRanges(const TemporalNetwork& network, const CountOptions& options,
                            const std::vector<std::pair<std::size_t, std::size_t>>& ranges,
                            const ProgressCallback& progress = {}, const RootRangeSource& moreRanges = {});

// Estimates the counts of count() from a random sample of the roots: blocks
// of consecutive roots, drawn in strata over time, each with a known
// probability that grows with its estimated cost, so that the expected work is `fraction` of the exact
// count's (by the engine's estimate of cost). Needs 0 < fraction <= 1
// (isEstimateFraction); 1 gives the exact counts with standard error 0. The
// rows hold each code found in the sample, with its unbiased estimate, the
// estimated standard error and a 95 % interval never below the graphlets
// counted. The same `seed` gives the same result on any number of threads.
// Orbits are not estimated (options.orbits and options.binWidth are not read).
// `stop` and the exceptions are as for count().
EstimateResult estimate(const TemporalNetwork& network, const CountOptions& options, double fraction,
                        uint64_t seed = 1, std::stop_token stop = {});
inline bool isEstimateFraction(double fraction) { return fraction > 0 && fraction <= 1; }

struct LoadOptions {
  std::string delimiter = "\t";  // field delimiter of the input lines; must not be empty
  bool directed = false;
  unsigned threads = 0;  // threads parsing the input; 0: every available CPU
};

// Loads an event-list file or, when `input` holds a comma, the snapshot series
// it names (as the program does); gzip files are read decompressed. What the loaders would print on standard
// output goes to `messages` instead. network->loadReportedError() says that
// loading stopped early or a file could not be opened.
std::unique_ptr<TemporalNetwork> load(const std::string& input, const LoadOptions& options,
                                      const MessageSink& messages);
std::unique_ptr<TemporalNetwork> loadSeries(const std::vector<std::string>& files, const LoadOptions& options,
                                            const MessageSink& messages);

// Builds a network from labelled events in memory, exactly as loading a file
// with those lines would (ids by first appearance, self loops skipped with the
// loader's message, the same messages through `messages`).
std::unique_ptr<TemporalNetwork> fromEvents(const std::vector<LabelledEvent>& events, bool directed,
                                            const MessageSink& messages);

// A network with the same node ids and labels as `like` but the given events
// (ids of `like`); for randomized reference networks built in memory without
// reloading. The events are stored in time order (equal times keep their
// order); self loops are skipped.
std::unique_ptr<TemporalNetwork> withEvents(const TemporalNetwork& like, std::vector<TEvent> events);

struct OutputNames {
  std::string counts, gdv, graphletVector, time;
};
// The program's output file names for a base name and the parsed limits; with
// causal, "_dc..." and "_c_time". The counts of a directed network carry a D
// after the leading "_d" (or "_" of the time file), before the c of causal:
// "_dDcounts_", "_dDccounts_", "_D_time_", "_Dc_time_".
OutputNames outputNames(const std::string& base, int32_t k_max, int32_t n_max, int64_t delta_t, bool causal,
                        bool directed = false);
// The estimates file's name: "<base>_destimates_<k_max>_<n_max>_<delta_t>.txt" (with causal "_dcestimates_",
// directed "_dDestimates_" and "_dDcestimates_").
std::string estimatesFileName(const std::string& base, int32_t k_max, int32_t n_max, int64_t delta_t, bool causal,
                              bool directed = false);
// The timeline file's name for bins of `binWidth`: "<base>_dtimeline_<k_max>_<n_max>_<delta_t>_<binWidth>.txt"
// (with causal "_dctimeline_", directed "_dDtimeline_" and "_dDctimeline_").
std::string timelineFileName(const std::string& base, int32_t k_max, int32_t n_max, int64_t delta_t, bool causal,
                             int64_t binWidth, bool directed = false);
// The mode letters of the names above: "D" for directed, then "c" for causal.
std::string countModeLetters(bool causal, bool directed);

// The result files, as the program writes them (output/).
using ::OrbitList;
using ::readOrbitList;
using ::writeCountsFile;
using ::writeEstimatesFile;
using ::writeGdvFile;
using ::writeTimelineFile;
// The gdv file with the labels of `network`.
void writeGdvFile(std::ostream& out, const CountResult& result, const OrbitList& orbits,
                  const TemporalNetwork& network, const MessageSink& messages);
using ::generate_vector_file;
using ::writeVectorFile;
// The console's progress line, for front ends that show it.
using ::ProgressLine;

// The catalog of every code and orbit key a count with given limits can produce (catalog/).
using ::buildGraphletCatalog;
using ::CatalogLimits;
using ::CatalogStatus;
using ::GraphletCatalog;
using ::graphletListFileName;
using ::orbitListFileName;
using ::writeGraphletList;
using ::writeOrbitList;
using ::catalogOrbitCount;

// availableCpuCount() (api/cpu_count.h) says how many threads "every CPU" is.

}  // namespace evtmotif
