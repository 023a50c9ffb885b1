/*
 * Reads events from text files into lists keyed by first node, and answers queries by walking
 * those lists. Both constructors take tokens in fixed groups, and an event is appended only once
 * its group is complete. Load failures are printed and set a flag that stays set, so a caller
 * checks it after construction.
 */
#include "network/lite_temporal_network.h"

#include <iostream>
#include <string_view>

#include "network/line_parser.h"
#include "network/message_sink.h"
#include "network/text_parsing.h"
#include "network/window.h"

namespace lite {

void TemporalNetwork::reportOpenError(const std::string& fileName) {
  std::cout << evtmotif::unableToOpenLine(fileName);
  loadReportedError_ = true;
}

void TemporalNetwork::reportDamage() {
  std::cout << loading::kFormatErrorMessage;
  loadReportedError_ = true;
}

TemporalNetwork::TemporalNetwork(std::string fileName) {
  text::TokenReader tokens(fileName);
  if (!tokens.isOpen()) {
    reportOpenError(fileName);
    return;
  }
  // A token is valid only until the next is read, so each is converted at once.
  std::string_view token;
  // Tokens left over at the end are dropped: "5 1 2 7 3" stores (5, 2) under node 1 and nothing
  // for 7 3.
  for (;;) {
    if (!tokens.nextToken(token)) break;
    const int64_t time = text::parseLongLong(token);
    if (!tokens.nextToken(token)) break;
    const int32_t node1 = text::parseInt(token);
    if (!tokens.nextToken(token)) break;
    adjacency[node1].emplace_back(time, text::parseInt(token));
  }
  if (tokens.damaged()) reportDamage();
}

TemporalNetwork::TemporalNetwork(std::vector<std::string> fileNames) {
  int64_t iSnapshot = 0;
  for (const std::string& fileName : fileNames) {
    text::TokenReader tokens(fileName);
    if (!tokens.isOpen()) {
      reportOpenError(fileName);
      // The time step does not advance here: if the second of three files cannot be opened, the
      // third gets time 1.
      continue;
    }
    std::string_view token;
    for (;;) {
      if (!tokens.nextToken(token)) break;
      const int32_t node1 = text::parseInt(token);
      if (!tokens.nextToken(token)) break;
      adjacency[node1].emplace_back(iSnapshot, text::parseInt(token));
    }
    // A damaged compressed file ends loading: what it gave is kept, later files are not read.
    if (tokens.damaged()) {
      reportDamage();
      return;
    }
    ++iSnapshot;
  }
}

std::vector<TEvent> TemporalNetwork::getEvents() const {
  std::vector<TEvent> events;
  for (const auto& [node, neighbours] : adjacency) {
    for (const auto& [time, other] : neighbours) events.push_back(TEvent{time, node, other});
  }
  return events;
}

std::vector<TEvent> TemporalNetwork::getNextEvents(TEvent e, int64_t delta_t) const {
  std::vector<TEvent> result;
  for (const int32_t x : {e.node1, e.node2}) {
    // A node that occurs only as a second node has no key, so its list counts as empty; operator[]
    // would insert one and cannot be used on a const map.
    auto list = adjacency.find(x);
    if (list == adjacency.end()) continue;
    for (const auto& [t, v] : list->second) {
      if (window::inWindow(t, e.time, delta_t)) result.push_back(TEvent{t, x, v});
    }
  }
  return result;
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> items = text::splitItems(text, separator);
  std::cout << items.size() << "\n\n";
  return items;
}

}  // namespace lite
