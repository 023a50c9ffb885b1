// The snapshot-series loader of evtmotif_lite, with its event list and
// successor search on the result.
//
// Input: a flags byte (bits 0-1: number of files less one; bits 2-5: files
// that do not exist, one bit per file), a byte holding delta_t as a signed
// number, then the contents of the files cut at each byte 0xFF (see splitParts).

#include <algorithm>

#include "fuzz/fuzz_support.h"
#include "fuzz/reference_model.h"
#include "network/lite_temporal_network.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzzing::InputBytes input(data, size);
  const uint8_t flags = input.next();
  const std::size_t fileCount = 1 + (flags & 3u);
  const int64_t delta_t = static_cast<int8_t>(input.next());
  const std::vector<std::string> parts = fuzzing::splitParts(input.rest(), fileCount);

  std::vector<reference::SnapshotFile> files;
  std::vector<std::string> names;
  std::string context;
  for (std::size_t i = 0; i < fileCount; ++i) {
    const std::string name = fuzzing::scratchFile("lite-snapshot" + std::to_string(i));
    names.push_back(name);
    if ((flags >> (2 + i) & 1u) != 0) {
      fuzzing::removeFile(name);
      files.push_back({name, std::nullopt});
      context += "file " + std::to_string(i) + " missing\n";
    } else {
      fuzzing::writeFile(name, parts[i]);
      files.push_back({name, parts[i]});
      context += "file " + std::to_string(i) + " '" + fuzzing::escaped(parts[i]) + "'\n";
    }
  }

  const reference::LiteNetwork expected = reference::loadLiteSeries(files);
  fuzzing::ConsoleCapture capture;
  const lite::TemporalNetwork network(names);
  FUZZ_CHECK(capture.text() == expected.console,
             context + "console:  '" + fuzzing::escaped(capture.text()) + "'\nexpected: '" +
                 fuzzing::escaped(expected.console) + "'");
  FUZZ_CHECK(network.loadReportedError() == expected.partial, context);
  FUZZ_CHECK(network.adjacency == expected.adjacency, context + "lists:\n" + fuzzing::adjacencyText(network.adjacency) +
                 "expected:\n" + fuzzing::adjacencyText(expected.adjacency));

  const std::vector<TEvent> events = network.getEvents();
  FUZZ_CHECK(events == reference::liteEvents(expected), context + "events: " + fuzzing::eventsText(events));
  constexpr std::size_t kMaxAsked = 256;
  for (std::size_t i = 0; i < std::min(events.size(), kMaxAsked); ++i) {
    const TEvent e = events[i];
    const std::vector<TEvent> got = network.getNextEvents(e, delta_t);
    const std::vector<TEvent> want = reference::liteNextEvents(expected, e, delta_t);
    FUZZ_CHECK(got == want, context + "successors of " + fuzzing::eventText(e) + ": " +
                                fuzzing::eventsText(got) + "\nexpected: " + fuzzing::eventsText(want));
  }
  return 0;
}
