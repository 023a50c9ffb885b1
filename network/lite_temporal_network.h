#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "network/event.h"

// The reduced program's network: node ids are the integers written in the
// input, every event is stored once under its first node, nothing is cached.
namespace lite {

class TemporalNetwork {
 public:
  // Snapshot series: each file that opens is one time step; its white-space
  // separated tokens are read in pairs node1 node2. Files whose first two
  // bytes are 1f 8b are read as gzip; a damaged one ends loading with
  // "ERROR: Incorrect file format", keeping the lines before the damage.
  explicit TemporalNetwork(std::vector<std::string> fileNames);
  // Event list: white-space separated tokens in groups of three: time node1 node2.
  explicit TemporalNetwork(std::string fileName);

  // node1 -> (time, node2) for each event, in load order.
  std::map<int32_t, std::vector<std::pair<int64_t, int32_t>>> adjacency;

  // Every event, by node1 ascending and then load order (not by time).
  std::vector<TEvent> getEvents() const;

  // Events in (e.time, e.time + delta_t] whose first node is e.node1, then those
  // whose first node is e.node2; each list is scanned to its end.
  std::vector<TEvent> getNextEvents(TEvent e, int64_t delta_t) const;

  // True when a file could not be opened or a compressed file was damaged.
  bool loadReportedError() const { return loadReportedError_; }

 private:
  void reportOpenError(const std::string& fileName);
  void reportDamage();

  bool loadReportedError_ = false;
};

// Cuts `text` at every `separator` like ::split, and prints the number of items
// followed by a blank line.
std::vector<std::string> split(const std::string& text, char separator);

}  // namespace lite
