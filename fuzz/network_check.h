#pragma once

// The check both loader targets make of a loaded network against the model.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/reference_model.h"
#include "network/byte_source.h"
#include "network/line_parser.h"
#include "network/temporal_network.h"

namespace fuzzing {

// Aborts unless the console text, flags, labels and per-node lists are the model's.
inline void checkLoadedNetwork(const TemporalNetwork& network, const reference::Network& expected,
                               bool directed, const std::string& console, const std::string& context) {
  FUZZ_CHECK(console == expected.console,
             context + "\nconsole:  '" + escaped(console) + "'\nexpected: '" + escaped(expected.console) + "'");
  FUZZ_CHECK(network.directed == directed, context);
  FUZZ_CHECK(network.loadReportedError() == expected.partial, context);
  const std::string& detail = network.formatErrorDetail();
  FUZZ_CHECK(detail.empty() == (expected.formatErrorLine == 0) &&
                 (detail.empty() || detail.find(", line " + std::to_string(expected.formatErrorLine) + ": ") !=
                                        std::string::npos),
             context + "\nformat error detail '" + escaped(detail) + "', expected line " +
                 std::to_string(expected.formatErrorLine));
  FUZZ_CHECK(network.firstOutOfOrderLine() == expected.firstOutOfOrderLine,
             context + "\nfirst line out of time order " + std::to_string(network.firstOutOfOrderLine()) +
                 ", expected " + std::to_string(expected.firstOutOfOrderLine));
  FUZZ_CHECK(std::equal(network.nodeIds.begin(), network.nodeIds.end(), expected.nodeIds.begin(),
                        expected.nodeIds.end()),
             context + "\nnode ids differ");
  FUZZ_CHECK(network.adjacency == expected.adjacency,
             context + "\nlists:\n" + adjacencyText(network.adjacency) + "expected:\n" +
                 adjacencyText(expected.adjacency));
}

// What the piece-wise loader makes of some files, for comparing two ways of cutting them.
struct PiecewiseLoad {
  std::string console;
  std::vector<bool> complete;  // per file
  std::map<std::string, int32_t, std::less<>> labels;
  std::vector<TEvent> events;
  std::size_t badLineNumber = 0;
  std::string badLineText;
  std::size_t badLineDelimiters = 0;
  std::size_t firstOutOfOrderLine = 0;

  friend bool operator==(const PiecewiseLoad&, const PiecewiseLoad&) = default;
};

inline PiecewiseLoad loadPiecewise(const std::vector<std::string>& paths, const std::string& delimiter, bool snapshots,
                                   unsigned threads, loading::PieceSizes sizes) {
  PiecewiseLoad load;
  loading::EventLoader loader([&](std::string_view text) { load.console += text; }, threads, sizes);
  int64_t snapshot = 0;
  for (const std::string& path : paths) {
    text::ByteSource source(path);
    if (!source.isOpen()) continue;
    const bool complete = loader.loadLines(source, loading::LineFormat{delimiter, snapshots, snapshot++});
    load.complete.push_back(complete);
    if (!complete) break;
  }
  load.labels = loader.labelMap();
  load.badLineNumber = loader.badLine().number;
  load.badLineText = loader.badLine().text;
  load.badLineDelimiters = loader.badLine().delimiters;
  load.firstOutOfOrderLine = loader.firstOutOfOrderLine();
  load.events = loader.takeEvents();
  return load;
}

// Aborts unless loading on several threads in tiny pieces and batches gives
// exactly what loading in one piece gives. An empty delimiter is refused
// before loading, so it is not tried.
inline void checkPiecewiseLoading(const std::vector<std::string>& paths, const std::string& delimiter,
                                  bool snapshots, const std::string& context) {
  if (delimiter.empty()) return;
  const PiecewiseLoad whole = loadPiecewise(paths, delimiter, snapshots, 1, {});
  // Tiny batches on one thread; small batches cut into pieces for three.
  for (const auto& [threads, sizes] : {std::pair{1u, loading::PieceSizes{1, 1}}, std::pair{3u, loading::PieceSizes{7, 3}}}) {
    const PiecewiseLoad cut = loadPiecewise(paths, delimiter, snapshots, threads, sizes);
    FUZZ_CHECK(cut == whole, context + "\nloading in pieces of " + std::to_string(sizes.smallestPiece) +
                                 " bytes differs: console '" + escaped(cut.console) + "' against '" +
                                 escaped(whole.console) + "', bad line " + std::to_string(cut.badLineNumber) +
                                 " against " + std::to_string(whole.badLineNumber) + ", events " +
                                 eventsText(cut.events) + " against " + eventsText(whole.events));
  }
}

}  // namespace fuzzing
