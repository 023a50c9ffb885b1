/*
 * Forwards the library's public calls to the counting engine, the network constructors and the
 * result writer. The counting calls and the estimate share one route: timedCount takes the
 * caller's options and hands resolved ones to a lambda, which passes those on instead of the
 * originals. Loading and building give the caller sole ownership of a new network. The file-name
 * functions take their mode letters from one helper, so the names stay consistent. Nothing is kept
 * here between calls.
 */
#include "api/evtmotif.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "counting/engine/graphlet_engine.h"
#include "counting/timed_count.h"

namespace evtmotif {

CountResult count(const TemporalNetwork& network, const CountOptions& options, const ProgressCallback& progress,
                  std::stop_token stop) {
  return timedCount(options, [&](const CountOptions& resolved) {
    // The token is moved out of a by-reference capture, so this lambda is good for one call: a
    // second would pass a token that can no longer report a stop.
    return countGraphlets(network, resolved, progress, Schedule{}, std::move(stop));
  });
}

CountResult countRootBlocks(const TemporalNetwork& network, const CountOptions& options,
                            const RootBlockSource& rootBlocks) {
  // The leading :: names the global engine function; without it, lookup would also find this
  // wrapper, which has the same name and parameters.
  return timedCount(options,
                    [&](const CountOptions& resolved) { return ::countRootBlocks(network, resolved, rootBlocks); });
}

CountResult countRootRanges(const TemporalNetwork& network, const CountOptions& options,
                            const std::vector<std::pair<std::size_t, std::size_t>>& ranges,
                            const ProgressCallback& progress, const RootRangeSource& moreRanges) {
  return timedCount(options, [&](const CountOptions& resolved) {
    return ::countRootRanges(network, resolved, ranges, progress, moreRanges);
  });
}

CountResult countPart(const TemporalNetwork& network, const CountOptions& options, uint32_t part, uint32_t parts,
                      const ProgressCallback& progress) {
  // Every part grows the roots.
  const Schedule schedule{.part = processPart(part, parts, options.k_max)};
  // Differs from count() only in the schedule's part and in passing no stop token, so cancelling
  // is left to `progress`.
  return timedCount(options, [&](const CountOptions& resolved) {
    return countGraphlets(network, resolved, progress, schedule);
  });
}

EstimateResult estimate(const TemporalNetwork& network, const CountOptions& options, double fraction, uint64_t seed,
                        std::stop_token stop) {
  return timedCount(options, [&](const CountOptions& resolved) {
    return estimateGraphlets(network, resolved, fraction, seed, std::move(stop));
  });
}

std::unique_ptr<TemporalNetwork> load(const std::string& input, const LoadOptions& options,
                                      const MessageSink& messages) {
  // Any comma selects the series: "a.tsv,b.tsv" becomes two files. A single path that contains a
  // comma has to go to loadSeries, which takes names unsplit. The options go on unchanged, since
  // loadSeries resolves a thread count of 0 itself.
  if (input.find(',') != std::string::npos) return loadSeries(split(input, ','), options, messages);
  const unsigned threads = options.threads == 0 ? availableCpuCount() : options.threads;
  return std::make_unique<TemporalNetwork>(options.directed, input, options.delimiter, messages, threads);
}

std::unique_ptr<TemporalNetwork> loadSeries(const std::vector<std::string>& files, const LoadOptions& options,
                                            const MessageSink& messages) {
  const unsigned threads = options.threads == 0 ? availableCpuCount() : options.threads;
  return std::make_unique<TemporalNetwork>(options.directed, files, options.delimiter, messages, threads);
}

std::unique_ptr<TemporalNetwork> fromEvents(const std::vector<LabelledEvent>& events, bool directed,
                                            const MessageSink& messages) {
  return std::make_unique<TemporalNetwork>(directed, events, messages);
}

// `events` is taken by value so that a caller done with its list can move it in.
std::unique_ptr<TemporalNetwork> withEvents(const TemporalNetwork& like, std::vector<TEvent> events) {
  return std::make_unique<TemporalNetwork>(like, std::move(events));
}

std::string countModeLetters(bool causal, bool directed) {
  // Gives "", "D", "c" or "Dc"; outputNames relies on the empty result for a plain count.
  return std::string(directed ? "D" : "") + (causal ? "c" : "");
}

OutputNames outputNames(const std::string& base, int32_t k_max, int32_t n_max, int64_t delta_t, bool causal,
                        bool directed) {
  const std::string suffix = std::to_string(k_max) + "_" + std::to_string(n_max) + "_" + std::to_string(delta_t);
  const std::string mode = countModeLetters(causal, directed);
  const std::string prefix = base + "_d" + mode;
  // The fields are filled by position and are all strings, so a changed order would still compile.
  // The time name lacks "_d" and adds its own underscore only when there are letters: base "net"
  // with 3, 3, 300 gives "net_time_3_3_300.txt", or "net_Dc_time_3_3_300.txt" when directed and
  // causal.
  return OutputNames{prefix + "counts_" + suffix + ".txt", prefix + "gdv_" + suffix + ".txt",
                     prefix + "gcounts_" + suffix + ".txt",
                     base + (mode.empty() ? "" : "_" + mode) + "_time_" + suffix + ".txt"};
}

std::string estimatesFileName(const std::string& base, int32_t k_max, int32_t n_max, int64_t delta_t, bool causal,
                              bool directed) {
  return base + "_d" + countModeLetters(causal, directed) + "estimates_" + std::to_string(k_max) + "_" +
         std::to_string(n_max) + "_" + std::to_string(delta_t) + ".txt";
}

std::string timelineFileName(const std::string& base, int32_t k_max, int32_t n_max, int64_t delta_t, bool causal,
                             int64_t binWidth, bool directed) {
  // The bin width comes last, so timelines of one count with different bins get separate files:
  // "net", 3, 3, 300 and width 60 give "net_dtimeline_3_3_300_60.txt".
  return base + "_d" + countModeLetters(causal, directed) + "timeline_" + std::to_string(k_max) + "_" +
         std::to_string(n_max) + "_" + std::to_string(delta_t) + "_" + std::to_string(binWidth) + ".txt";
}

void writeGdvFile(std::ostream& out, const CountResult& result, const OrbitList& orbits,
                  const TemporalNetwork& network, const MessageSink& messages) {
  ::writeGdvFile(out, result, orbits, network.nodeIds, messages);
}

}  // namespace evtmotif
