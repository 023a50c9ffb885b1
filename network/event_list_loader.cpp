// The two loaders of TemporalNetwork. Both stop at the first malformed line and
// keep what they stored before it; neither ever ends the program.

#include <iostream>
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
  explicit NetworkBuilder(TemporalNetwork& network) : network_(network) {}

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
      std::cout << "self loop is found. node-" << label1 << '\n';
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
  int32_t nextId_ = 1;
  std::unordered_map<std::string_view, int32_t> idOfLabel_;
  std::vector<std::vector<std::pair<int64_t, int32_t>>*> lists_;
};

// Cuts fields off the front of `line` at each occurrence of `delimiter`, keeping
// the first two; returns how many were cut. `line` is left holding the rest.
// An empty delimiter cuts nothing, so such a line never splits.
int cutFields(std::string_view& line, std::string_view delimiter, std::string_view& first,
              std::string_view& second) {
  if (delimiter.empty()) return 0;
  int count = 0;
  for (;;) {
    const std::size_t at = delimiter.size() == 1 ? line.find(delimiter[0]) : line.find(delimiter);
    if (at == std::string_view::npos) return count;
    if (count == 0) first = line.substr(0, at);
    if (count == 1) second = line.substr(0, at);
    line.remove_prefix(at + delimiter.size());
    ++count;
  }
}

}  // namespace

void TemporalNetwork::reportOpenError(const std::string& fileName) {
  std::cout << "ERROR: Unable to open file '" << fileName << "'\n";
  loadReportedError_ = true;
}

void TemporalNetwork::reportFormatError() {
  std::cout << "ERROR: Incorrect file format\n";
  loadReportedError_ = true;
}

TemporalNetwork::TemporalNetwork(bool directed, std::string fileName, std::string delimiter)
    : directed(directed) {
  std::cout << "Initializing temporal network...";
  NetworkBuilder builder(*this);
  text::LineReader reader(fileName);
  if (!reader.isOpen()) {
    reportOpenError(fileName);
  } else {
    std::string_view line;
    while (reader.nextLine(line)) {
      std::string_view label1;
      std::string_view label2;
      if (cutFields(line, delimiter, label1, label2) != 2) {
        reportFormatError();
        return;
      }
      builder.store(label1, label2, text::parseLongLong(line));
    }
  }
  const std::size_t eventCount = getEvents().size();
  std::cout << "Network initialized: " << nodeIds.size() << " nodes and " << eventCount
            << " events\n";
}

TemporalNetwork::TemporalNetwork(bool directed, std::vector<std::string> fileNames,
                                 std::string delimiter)
    : directed(directed) {
  std::cout << "Initializing network from " << fileNames.size() << " snapshots...\n";
  NetworkBuilder builder(*this);
  int64_t iSnapshot = 0;
  for (const std::string& fileName : fileNames) {
    text::LineReader reader(fileName);
    if (!reader.isOpen()) {
      reportOpenError(fileName);
      continue;
    }
    std::string_view line;
    while (reader.nextLine(line)) {
      // The second label is the rest of the line: a CR LF line end must not become part of it.
      text::stripCarriageReturn(line);
      std::string_view label1;
      std::string_view unused;
      if (cutFields(line, delimiter, label1, unused) != 1) {
        reportFormatError();
        return;
      }
      builder.store(label1, line, iSnapshot);
    }
    ++iSnapshot;
  }
  std::cout << "Network initialized: " << nodeIds.size() << " nodes and " << getEventCount()
            << " events\n";
}
