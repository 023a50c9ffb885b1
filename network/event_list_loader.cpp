// The loaders of TemporalNetwork. They stop at the first malformed line and
// keep what they stored before it; none ever ends the program.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "network/temporal_network.h"
#include "network/text_parsing.h"

namespace {

// Gives labels their ids and appends events to the per-node lists. Keeps a
// direct pointer to each node's list (map nodes never move) so that storing an
// event costs no map search.
class NetworkBuilder {
 public:
  NetworkBuilder(TemporalNetwork& network, const evtmotif::MessageSink& messages)
      : network_(network), messages_(messages) {}

  int32_t idOf(std::string_view label) {
    auto found = idOfLabel_.find(label);
    if (found != idOfLabel_.end()) return found->second;
    const int32_t id = nextId_++;
    // The index views the label stored in nodeIds, whose nodes never move.
    auto stored = network_.nodeIds.emplace(std::string(label), id).first;
    idOfLabel_.emplace(stored->first, id);
    return id;
  }

  // Returns false for a self loop, after printing its notice.
  bool store(std::string_view label1, std::string_view label2, int64_t time) {
    const int32_t id1 = idOf(label1);
    const int32_t id2 = idOf(label2);
    if (id1 == id2) {
      std::string notice(evtmotif::kSelfLoopNotice);
      notice += label1;
      notice += '\n';
      messages_(notice);
      return false;
    }
    listOf(id1).emplace_back(time, id2);
    if (!network_.directed) listOf(id2).emplace_back(time, id1);
    return true;
  }

 private:
  std::vector<std::pair<int64_t, int32_t>>& listOf(int32_t id) {
    const auto index = static_cast<std::size_t>(id);
    if (index >= lists_.size()) lists_.resize(index + 1, nullptr);
    if (lists_[index] == nullptr) lists_[index] = &network_.adjacency[id];
    return *lists_[index];
  }

  TemporalNetwork& network_;
  const evtmotif::MessageSink& messages_;
  int32_t nextId_ = 1;
  std::unordered_map<std::string_view, int32_t> idOfLabel_;
  std::vector<std::vector<std::pair<int64_t, int32_t>>*> lists_;
};

}  // namespace

void TemporalNetwork::reportOpenError(const std::string& fileName, const evtmotif::MessageSink& messages) {
  messages("ERROR: Unable to open file '" + fileName + "'\n");
  loadReportedError_ = true;
}

void TemporalNetwork::reportFormatError(const evtmotif::MessageSink& messages, std::string detail) {
  messages("ERROR: Incorrect file format\n");
  loadReportedError_ = true;
  formatErrorDetail_ = std::move(detail);
  // Loading ends here, without a summary; the list is still built, since a
  // loaded network is read as const from now on.
  buildEventCache();
}

void TemporalNetwork::reportSummary(const evtmotif::MessageSink& messages) {
  const std::size_t eventCount = getEventCount();
  messages("Network initialized: " + std::to_string(nodeIds.size()) + " nodes and " + std::to_string(eventCount) +
           " events\n");
}

TemporalNetwork::TemporalNetwork(bool directed, std::string fileName, std::string delimiter)
    : TemporalNetwork(directed, std::move(fileName), std::move(delimiter), evtmotif::standardOutputSink()) {}

TemporalNetwork::TemporalNetwork(bool directed, std::vector<std::string> fileNames, std::string delimiter)
    : TemporalNetwork(directed, std::move(fileNames), std::move(delimiter), evtmotif::standardOutputSink()) {}

TemporalNetwork::TemporalNetwork(bool directed, std::string fileName, std::string delimiter,
                                 const evtmotif::MessageSink& messages)
    : directed(directed) {
  messages("Initializing temporal network...");
  NetworkBuilder builder(*this, messages);
  text::LineReader reader(fileName);
  if (!reader.isOpen()) {
    reportOpenError(fileName, messages);
  } else {
    std::string_view line;
    std::size_t lineNumber = 0;
    int64_t previousTime = INT64_MIN;
    while (reader.nextLine(line)) {
      ++lineNumber;
      const std::string_view wholeLine = line;
      std::string_view label1;
      std::string_view label2;
      const int fields = text::cutFields(line, delimiter, label1, label2);
      if (fields != 2) {
        reportFormatError(messages, text::formatProblem(fileName, lineNumber, delimiter, 3, wholeLine, fields));
        return;
      }
      const int64_t time = text::parseLongLong(line);
      if (builder.store(label1, label2, time)) {
        // The successor search reads each node's events in file order.
        if (time < previousTime && firstOutOfOrderLine_ == 0) firstOutOfOrderLine_ = lineNumber;
        previousTime = time;
      }
    }
  }
  reportSummary(messages);
}

TemporalNetwork::TemporalNetwork(bool directed, std::vector<std::string> fileNames, std::string delimiter,
                                 const evtmotif::MessageSink& messages)
    : directed(directed) {
  messages("Initializing network from " + std::to_string(fileNames.size()) + " snapshots...\n");
  NetworkBuilder builder(*this, messages);
  int64_t iSnapshot = 0;
  for (const std::string& fileName : fileNames) {
    text::LineReader reader(fileName);
    if (!reader.isOpen()) {
      reportOpenError(fileName, messages);
      continue;
    }
    std::string_view line;
    std::size_t lineNumber = 0;
    while (reader.nextLine(line)) {
      ++lineNumber;
      // The second label is the rest of the line: a CR LF line end must not become part of it.
      text::stripCarriageReturn(line);
      const std::string_view wholeLine = line;
      std::string_view label1;
      std::string_view unused;
      const int fields = text::cutFields(line, delimiter, label1, unused);
      if (fields != 1) {
        reportFormatError(messages, text::formatProblem(fileName, lineNumber, delimiter, 2, wholeLine, fields));
        return;
      }
      builder.store(label1, line, iSnapshot);
    }
    ++iSnapshot;
  }
  reportSummary(messages);
}

TemporalNetwork::TemporalNetwork(bool directed, const std::vector<evtmotif::LabelledEvent>& events,
                                 const evtmotif::MessageSink& messages)
    : directed(directed) {
  messages("Initializing temporal network...");
  NetworkBuilder builder(*this, messages);
  for (const evtmotif::LabelledEvent& event : events) builder.store(event.node1, event.node2, event.time);
  reportSummary(messages);
}

TemporalNetwork::TemporalNetwork(const TemporalNetwork& like, std::vector<TEvent> events)
    : directed(like.directed), nodeIds(like.nodeIds) {
  // The successor search stops at the first event past its window, so the
  // per-node lists must be in time order.
  std::stable_sort(events.begin(), events.end(), sort_events_pred{});
  for (const TEvent& event : events) {
    if (event.node1 == event.node2) continue;
    adjacency[event.node1].emplace_back(event.time, event.node2);
    if (!directed) adjacency[event.node2].emplace_back(event.time, event.node1);
  }
  buildEventCache();
}
