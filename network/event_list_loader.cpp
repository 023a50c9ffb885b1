// The loaders of TemporalNetwork. They stop at the first malformed line and
// keep what they stored before it; none ever ends the program.
//
// Text is read in batches of whole lines; each batch is cut at line ends into
// pieces that threads parse at once, numbering labels per piece. The pieces are
// then taken in file order to agree on node ids (by first appearance, as one
// reader going line by line would give them) and to send the messages in
// line order. A bad line ends loading after its piece's earlier lines, even
// when later pieces are already parsed.

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "network/byte_source.h"
#include "network/line_parser.h"
#include "network/parallel.h"
#include "network/temporal_network.h"

namespace {

// Text parsed per thread at once: large enough that numbering a piece's
// labels costs little beside parsing it.
constexpr std::size_t kPieceBytes = std::size_t{32} << 20;
// Below this a batch is parsed on the calling thread alone.
constexpr std::size_t kSmallestPiece = std::size_t{256} << 10;

// Gathers the events of the lines read so far, with their node ids. Pieces
// and their tables are kept from batch to batch, so that reading a large file
// does not ask the system for fresh memory at every batch.
class Loader {
 public:
  Loader(const evtmotif::MessageSink& messages, unsigned threads)
      : messages_(messages), threads_(std::max(1u, threads)), numbering_(threads_) {}

  // Loads the lines of `source`; false when a bad line or a damaged stream ends loading.
  bool loadLines(text::ByteSource& source, const loading::LineFormat& format) {
    loading::LineBatches batches(source, kPieceBytes * threads_);
    std::string_view batch;
    bool first = true;
    while (batches.next(batch)) {
      const std::size_t pieceCount =
          std::min<std::size_t>(threads_, std::max<std::size_t>(1, batch.size() / kSmallestPiece));
      const std::vector<std::string_view> texts = loading::cutAtLineEnds(batch, pieceCount);
      if (pieces_.size() < texts.size()) pieces_.resize(texts.size());
      parallel::forEachTask(texts.size(), threads_, [&](std::size_t p) {
        pieces_[p].clear();
        loading::parsePiece(texts[p], format, pieces_[p]);
      });
      if (first) reserveFor(source, batch.size(), texts.size());
      first = false;
      if (!take(texts.size())) return false;
    }
    return !source.damaged();
  }

  // Numbers the labels of the first `count` pieces and keeps their events, up to the first bad line.
  bool take(std::size_t count) {
    std::size_t taken = 0;
    while (taken < count && !pieces_[taken].badLine) ++taken;
    const bool complete = taken == count;
    if (!complete) ++taken;  // the bad line's piece keeps the lines before it
    numbering_.number(pieces_, taken);
    for (std::size_t p = 0; p < taken; ++p) {
      const loading::ParsedPiece& piece = pieces_[p];
      for (const uint32_t label : piece.selfLoops) {
        std::string notice = "self loop is found. node-";
        notice += piece.labels.labelOf(label);
        notice += '\n';
        messages_(notice);
      }
      loaded_.insert(loaded_.end(), piece.events.begin(), piece.events.end());
    }
    return complete;
  }

  // Pieces for events made in memory rather than parsed.
  loading::ParsedPiece& piece() {
    if (pieces_.empty()) pieces_.resize(1);
    return pieces_[0];
  }

  std::size_t nodeCount() const { return numbering_.size(); }
  std::map<std::string, int32_t, std::less<>> labelMap() const { return numbering_.labelMap(); }
  std::vector<TEvent> takeEvents() {
    pieces_.clear();
    return std::move(loaded_);
  }

 private:
  // Room for all the events of a plain file, judged by its first batch, so
  // that the list grows without copies.
  void reserveFor(const text::ByteSource& source, std::size_t batchBytes, std::size_t pieceCount) {
    std::size_t events = 0;
    for (std::size_t p = 0; p < pieceCount; ++p) events += pieces_[p].events.size();
    const std::size_t fileBytes = source.sizeHint();
    if (fileBytes <= batchBytes || batchBytes == 0) return;
    const double perByte = static_cast<double>(events) / static_cast<double>(batchBytes);
    const auto expected = static_cast<std::size_t>(perByte * static_cast<double>(fileBytes) * 1.02) + 1024;
    if (expected <= loaded_.capacity()) return;
    std::vector<TEvent> room;
    room.reserve(loaded_.size() + expected);
    room.insert(room.end(), loaded_.begin(), loaded_.end());
    loaded_.swap(room);
  }

  const evtmotif::MessageSink& messages_;
  unsigned threads_;
  loading::NodeNumbering numbering_;
  std::vector<loading::ParsedPiece> pieces_;
  std::vector<TEvent> loaded_;
};

}  // namespace

void TemporalNetwork::reportOpenError(const std::string& fileName, const evtmotif::MessageSink& messages) {
  messages("ERROR: Unable to open file '" + fileName + "'\n");
  loadReportedError_ = true;
}

void TemporalNetwork::reportFormatError(const evtmotif::MessageSink& messages) {
  messages("ERROR: Incorrect file format\n");
  loadReportedError_ = true;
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
                                 const evtmotif::MessageSink& messages, unsigned threads)
    : directed(directed) {
  messages("Initializing temporal network...");
  Loader loader(messages, threads);
  bool complete = true;
  {
    text::ByteSource source(fileName);
    if (!source.isOpen()) {
      reportOpenError(fileName, messages);
    } else {
      complete = loader.loadLines(source, loading::LineFormat{delimiter, false, 0});
    }
  }
  nodeIds = loader.labelMap();
  store(loader.takeEvents(), loader.nodeCount() + 1, threads);
  // Loading that ended early has no summary.
  if (!complete) {
    reportFormatError(messages);
    return;
  }
  reportSummary(messages);
}

TemporalNetwork::TemporalNetwork(bool directed, std::vector<std::string> fileNames, std::string delimiter,
                                 const evtmotif::MessageSink& messages, unsigned threads)
    : directed(directed) {
  messages("Initializing network from " + std::to_string(fileNames.size()) + " snapshots...\n");
  Loader loader(messages, threads);
  bool complete = true;
  int64_t iSnapshot = 0;
  for (const std::string& fileName : fileNames) {
    text::ByteSource source(fileName);
    if (!source.isOpen()) {
      reportOpenError(fileName, messages);
      continue;
    }
    if (!loader.loadLines(source, loading::LineFormat{delimiter, true, iSnapshot})) {
      complete = false;
      break;
    }
    ++iSnapshot;
  }
  nodeIds = loader.labelMap();
  store(loader.takeEvents(), loader.nodeCount() + 1, threads);
  if (!complete) {
    reportFormatError(messages);
    return;
  }
  reportSummary(messages);
}

TemporalNetwork::TemporalNetwork(bool directed, const std::vector<evtmotif::LabelledEvent>& events,
                                 const evtmotif::MessageSink& messages)
    : directed(directed) {
  messages("Initializing temporal network...");
  Loader loader(messages, 1);
  for (const evtmotif::LabelledEvent& event : events) {
    loading::addEvent(loader.piece(), event.node1, event.node2, event.time);
  }
  loader.take(1);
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
