// The snapshot-series loader of evtmotif, and split().
//
// Input: a flags byte (bits 0-1: number of files less one; bits 2-5: files
// that do not exist, one bit per file; bit 6: directed network), a delimiter
// (see InputBytes::delimiter), then the contents of the files, cut at each
// byte 0xFF (see splitParts). The loader's console text, node ids, per-node
// lists and event list are compared with the reference model, and loading in
// tiny pieces on several threads with loading in one piece; split() is
// tried on the content with the comma and with the delimiter's first byte.

#include <algorithm>

#include "fuzz/fuzz_support.h"
#include "fuzz/network_check.h"
#include "fuzz/reference_model.h"
#include "network/temporal_network.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzzing::InputBytes input(data, size);
  const uint8_t flags = input.next();
  const std::size_t fileCount = 1 + (flags & 3u);
  const bool directed = (flags & 0x40) != 0;
  const std::string delimiter = input.delimiter();
  const std::string content = input.rest();
  const std::vector<std::string> parts = fuzzing::splitParts(content, fileCount);

  std::vector<reference::SnapshotFile> files;
  std::vector<std::string> names;
  std::string context = "delimiter '" + fuzzing::escaped(delimiter) + "'";
  for (std::size_t i = 0; i < fileCount; ++i) {
    const std::string name = fuzzing::scratchFile("snapshot" + std::to_string(i));
    names.push_back(name);
    if ((flags >> (2 + i) & 1u) != 0) {
      fuzzing::removeFile(name);
      files.push_back({name, std::nullopt});
      context += ", file " + std::to_string(i) + " missing";
    } else {
      fuzzing::writeFile(name, parts[i]);
      files.push_back({name, parts[i]});
      context += ", file " + std::to_string(i) + " '" + fuzzing::escaped(parts[i]) + "'";
    }
  }

  const reference::Network expected = reference::loadSeries(files, delimiter, directed);
  {
    fuzzing::ConsoleCapture capture;
    TemporalNetwork network(directed, names, delimiter);
    const std::string console = capture.text();
    fuzzing::checkLoadedNetwork(network, expected, directed, console, context);
    fuzzing::checkPiecewiseLoading(names, delimiter, true, context);

    const std::vector<TEvent> events = network.getEvents();
    FUZZ_CHECK(std::is_sorted(events.begin(), events.end(), sort_events_pred{}), context);
    FUZZ_CHECK(network.getEventCount() == events.size(), context);
    std::vector<TEvent> sorted = events;
    std::sort(sorted.begin(), sorted.end(), reference::tripleLess);
    std::vector<TEvent> expectedEvents = reference::eventsOf(expected);
    std::sort(expectedEvents.begin(), expectedEvents.end(), reference::tripleLess);
    FUZZ_CHECK(sorted == expectedEvents, context + "\nevents:   " + fuzzing::eventsText(sorted) +
                                             "\nexpected: " + fuzzing::eventsText(expectedEvents));
  }

  for (const char separator : {',', delimiter.empty() ? '\t' : delimiter[0]}) {
    FUZZ_CHECK(split(content, separator) == reference::splitItems(content, separator),
               "split of '" + fuzzing::escaped(content) + "' at '" +
                   fuzzing::escaped(std::string(1, separator)) + "'");
  }
  return 0;
}
