// The loaders of TemporalNetwork. They stop at the first malformed line and
// keep what they stored before it; none ever ends the program.

#include <algorithm>
#include <future>
#include <map>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "network/byte_source.h"
#include "network/line_parser.h"
#include "network/temporal_network.h"
#include "network/text_parsing.h"

namespace {

// The same for a compressed file that ends in damage, at the first line it could not give whole.
std::string damageProblem(const std::string& fileName, std::size_t linesRead) {
  return "file '" + fileName + "', line " + std::to_string(linesRead + 1) + ": the gzip data is damaged or cut short";
}

// The detail of a stop: a malformed line or, failing that, damage.
std::string stopProblem(const loading::EventLoader& loader, const std::string& fileName, std::string_view delimiter,
                        int expectedFields) {
  const loading::EventLoader::BadLine& bad = loader.badLine();
  if (bad.number == 0) return damageProblem(fileName, loader.linesInFile());
  return text::formatProblem(fileName, bad.number, delimiter, expectedFields, bad.text, bad.delimiters);
}

}  // namespace

void TemporalNetwork::reportOpenError(const std::string& fileName, const evtmotif::MessageSink& messages) {
  messages(evtmotif::unableToOpenLine(fileName));
  loadReportedError_ = true;
  unopenedFiles_.push_back(fileName);
}

void TemporalNetwork::reportFormatError(const evtmotif::MessageSink& messages, std::string detail) {
  messages(loading::kFormatErrorMessage);
  loadReportedError_ = true;
  formatErrorDetail_ = std::move(detail);
}

void TemporalNetwork::reportSummary(const evtmotif::MessageSink& messages) {
  messages(loading::networkSummary(nodeIds.size(), getEventCount()));
}

TemporalNetwork::TemporalNetwork(bool directed, std::string fileName, std::string delimiter)
    : TemporalNetwork(directed, std::move(fileName), std::move(delimiter), evtmotif::standardOutputSink()) {}

void TemporalNetwork::finishLoading(loading::EventLoader& loader, bool complete, std::string problem,
                                    const evtmotif::MessageSink& messages, unsigned threads) {
  // The label map is built one label after the other: with threads to
  // spare it is built beside the lists instead of before them.
  std::future<std::map<std::string, int32_t, std::less<>>> labels;
  if (threads > 1) {
    try {
      labels = std::async(std::launch::async, [&loader] { return loader.labelMap(); });
    } catch (const std::system_error&) {
      // No thread to spare after all.
    }
  }
  const std::size_t nodeLimit = loader.nodeCount() + 1;
  store(loader.takeEvents(), nodeLimit, threads);
  nodeIds = labels.valid() ? labels.get() : loader.labelMap();
  // Loading that ended early has no summary.
  if (!complete) {
    reportFormatError(messages, std::move(problem));
    return;
  }
  reportSummary(messages);
}

TemporalNetwork::TemporalNetwork(bool directed, std::vector<std::string> fileNames, std::string delimiter)
    : TemporalNetwork(directed, std::move(fileNames), std::move(delimiter), evtmotif::standardOutputSink()) {}

TemporalNetwork::TemporalNetwork(bool directed, std::string fileName, std::string delimiter,
                                 const evtmotif::MessageSink& messages, unsigned threads)
    : directed(directed) {
  messages(loading::kEventListStart);
  loading::EventLoader loader(messages, threads);
  bool complete = true;
  {
    text::ByteSource source(fileName);
    if (!source.isOpen()) {
      reportOpenError(fileName, messages);
    } else {
      complete = loader.loadLines(source, loading::LineFormat{delimiter, false, 0});
    }
  }
  // The successor search reads each node's events in file order.
  firstOutOfOrderLine_ = loader.firstOutOfOrderLine();
  const std::string problem = complete ? std::string() : stopProblem(loader, fileName, delimiter, 3);
  finishLoading(loader, complete, problem, messages, threads);
}

TemporalNetwork::TemporalNetwork(bool directed, std::vector<std::string> fileNames, std::string delimiter,
                                 const evtmotif::MessageSink& messages, unsigned threads)
    : directed(directed) {
  messages("Initializing network from " + std::to_string(fileNames.size()) + " snapshots...\n");
  loading::EventLoader loader(messages, threads);
  bool complete = true;
  std::string problem;
  int64_t iSnapshot = 0;
  for (const std::string& fileName : fileNames) {
    text::ByteSource source(fileName);
    if (!source.isOpen()) {
      reportOpenError(fileName, messages);
      continue;
    }
    if (!loader.loadLines(source, loading::LineFormat{delimiter, true, iSnapshot})) {
      complete = false;
      problem = stopProblem(loader, fileName, delimiter, 2);
      break;
    }
    ++iSnapshot;
  }
  finishLoading(loader, complete, problem, messages, threads);
}

TemporalNetwork::TemporalNetwork(bool directed, const std::vector<evtmotif::LabelledEvent>& events,
                                 const evtmotif::MessageSink& messages)
    : directed(directed) {
  messages(loading::kEventListStart);
  loading::EventLoader loader(messages, 1);
  for (const evtmotif::LabelledEvent& event : events) loader.addEvent(event.node1, event.node2, event.time);
  loader.flushAdded();
  // The successor search reads each node's events in the order given.
  firstOutOfOrderLine_ = loader.firstOutOfOrderLine();
  nodeIds = loader.labelMap();
  store(loader.takeEvents(), loader.nodeCount() + 1, 1);
  reportSummary(messages);
}

TemporalNetwork::TemporalNetwork(const TemporalNetwork& like, std::vector<TEvent> events)
    : directed(like.directed), nodeIds(like.nodeIds) {
  // The successor search stops at the first event past its window, so the
  // per-node lists must be in time order.
  std::stable_sort(events.begin(), events.end(), sort_events_pred{});
  std::size_t nodeLimit = like.adjacency.nodeLimit();
  std::size_t kept = 0;
  for (const TEvent& event : events) {
    if (event.node1 == event.node2) continue;
    if (event.node1 < 0 || event.node2 < 0) throw std::out_of_range("node ids must not be negative");
    nodeLimit = std::max(nodeLimit, static_cast<std::size_t>(std::max(event.node1, event.node2)) + 1);
    events[kept++] = event;
  }
  events.resize(kept);
  store(std::move(events), nodeLimit, 1);
}
