// The event-list loader of evtmotif_lite, its event list, its successor search
// and its split().
//
// Input: a byte holding delta_t as a signed number, then the content of the
// event-list file (white-space separated tokens: time node1 node2 ...).

#include <algorithm>

#include "fuzz/fuzz_support.h"
#include "fuzz/reference_model.h"
#include "network/lite_temporal_network.h"

// Gives the same bytes to the code under test and to a reference model, and aborts at the first
// difference. The content goes through a scratch file for the loader, while the model takes the
// text directly. Load results are compared first, then the event list, whose entries drive the
// successor queries; split() is checked separately on the raw content.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzzing::InputBytes input(data, size);
  // The cast makes 0xFF mean -1, so delta_t covers -128 to 127; an empty input gives 0.
  const int64_t delta_t = static_cast<int8_t>(input.next());
  const std::string content = input.rest();
  const std::string path = fuzzing::scratchFile("lite-events.txt");
  fuzzing::writeFile(path, content);
  const std::string context = "content '" + fuzzing::escaped(content) + "'";

  const reference::LiteNetwork expected = reference::loadLiteEventList(content);
  {
    fuzzing::ConsoleCapture capture;
    const lite::TemporalNetwork network(path);
    // Must follow construction directly: the capture keeps accumulating, so later output would be
    // mixed with the loader's.
    FUZZ_CHECK(capture.text() == expected.console, context + "\nconsole: '" + fuzzing::escaped(capture.text()) + "'");
    FUZZ_CHECK(network.loadReportedError() == expected.partial, context);
    FUZZ_CHECK(network.adjacency == expected.adjacency, context + "\nlists:\n" + fuzzing::adjacencyText(network.adjacency) +
                   "expected:\n" + fuzzing::adjacencyText(expected.adjacency));

    const std::vector<TEvent> events = network.getEvents();
    FUZZ_CHECK(events == reference::liteEvents(expected),
               context + "\nevents: " + fuzzing::eventsText(events));
    // Bounds the work per input: at most 256 events, two queries each.
    constexpr std::size_t kMaxAsked = 256;
    for (std::size_t i = 0; i < std::min(events.size(), kMaxAsked); ++i) {
      // Each event is also asked with its nodes swapped, a form the list itself may not hold.
      for (const TEvent& e : {events[i], TEvent{events[i].time, events[i].node2, events[i].node1}}) {
        const std::vector<TEvent> got = network.getNextEvents(e, delta_t);
        const std::vector<TEvent> want = reference::liteNextEvents(expected, e, delta_t);
        FUZZ_CHECK(got == want, context + "\nsuccessors of " + fuzzing::eventText(e) + ": " +
                                    fuzzing::eventsText(got) + "\nexpected: " + fuzzing::eventsText(want));
      }
    }
  }

  {
    // A fresh capture starts empty, so the loader's output cannot enter this comparison.
    fuzzing::ConsoleCapture capture;
    const std::vector<std::string> items = lite::split(content, ',');
    const std::vector<std::string> want = reference::splitItems(content, ',');
    FUZZ_CHECK(items == want, context + "\nsplit differs");
    // split() also prints its item count and a blank line: three items give "3\n\n".
    FUZZ_CHECK(capture.text() == std::to_string(want.size()) + "\n\n",
               context + "\nsplit printed '" + fuzzing::escaped(capture.text()) + "'");
  }
  return 0;
}
