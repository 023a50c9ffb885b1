// The event-list loader of evtmotif, and the successor search on what it loaded.
//
// Input: a flags byte (bit 0: directed network, bit 1: causal rule), a byte
// holding delta_t as a signed number, a delimiter (see InputBytes::delimiter),
// then the content of the event-list file. Everything the loader does is
// compared with the reference model: console text, node ids, per-node lists,
// the event list, and the successors of each event (the first 256) in both
// orientations. Loading on several threads in tiny pieces must give what
// loading in one piece gives.

#include <algorithm>

#include "fuzz/fuzz_support.h"
#include "fuzz/network_check.h"
#include "fuzz/reference_model.h"
#include "network/temporal_network.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzzing::InputBytes input(data, size);
  const uint8_t flags = input.next();
  const bool directed = (flags & 1) != 0;
  const bool causal = (flags & 2) != 0;
  const int64_t delta_t = static_cast<int8_t>(input.next());
  const std::string delimiter = input.delimiter();
  const std::string content = input.rest();

  const std::string path = fuzzing::scratchFile("events.txt");
  fuzzing::writeFile(path, content);

  const reference::Network expected = reference::loadEventList(content, delimiter, directed);
  std::string console;
  std::vector<TEvent> events;
  {
    fuzzing::ConsoleCapture capture;
    TemporalNetwork network(directed, path, delimiter);
    console = capture.text();
    const std::string context = "delimiter '" + fuzzing::escaped(delimiter) + "', content '" +
                                fuzzing::escaped(content) + "'";

    fuzzing::checkLoadedNetwork(network, expected, directed, console, context);
    fuzzing::checkPiecewiseLoading({path}, delimiter, false, context);

    events = network.getEvents();
    FUZZ_CHECK(std::is_sorted(events.begin(), events.end(), sort_events_pred{}),
               context + "\nevent list not in time order: " + fuzzing::eventsText(events));
    FUZZ_CHECK(network.getEventCount() == events.size(), context);
    FUZZ_CHECK(network.getEvents() == events, context + "\nsecond getEvents differs");
    std::vector<TEvent> sorted = events;
    std::sort(sorted.begin(), sorted.end(), reference::tripleLess);
    std::vector<TEvent> expectedEvents = reference::eventsOf(expected);
    std::sort(expectedEvents.begin(), expectedEvents.end(), reference::tripleLess);
    FUZZ_CHECK(sorted == expectedEvents, context + "\nevents:   " + fuzzing::eventsText(sorted) +
                                             "\nexpected: " + fuzzing::eventsText(expectedEvents));

    // A network serves one causal setting for its life.
    ONLY_CAUSAL_EVENTS = causal;
    constexpr std::size_t kMaxAsked = 256;
    for (std::size_t i = 0; i < std::min(events.size(), kMaxAsked); ++i) {
      for (const TEvent& e : {events[i], TEvent{events[i].time, events[i].node2, events[i].node1}}) {
        const std::vector<TEvent> want = reference::nextEvents(expected, e, delta_t, causal);
        for (int call = 0; call < 2; ++call) {
          const std::vector<TEvent> got = network.getNextEvents(e, delta_t);
          FUZZ_CHECK(got == want, context + "\nsuccessors of " + fuzzing::eventText(e) +
                                      " with delta_t " + std::to_string(delta_t) +
                                      (causal ? " (causal)" : "") + ", call " +
                                      std::to_string(call + 1) + ": " + fuzzing::eventsText(got) +
                                      "\nexpected: " + fuzzing::eventsText(want));
        }
      }
    }
    ONLY_CAUSAL_EVENTS = false;
  }
  return 0;
}
