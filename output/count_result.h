#pragma once

// The result of a count as plain records, copied and compared freely: what
// the engine gives, the library returns and the file formats write.

#include <cstdint>
#include <string>
#include <vector>

namespace evtmotif {

// Graphlets of more nodes than this cannot be told apart by the engine's codes.
constexpr uint32_t kMaxGraphletNodes = 65535;

enum class CountStatus {
  kComplete,
  kCountOverflow,  // some count passed 2^64 - 1: the counts are not exact
  kTooManyNodes,   // graphlets could pass kMaxGraphletNodes nodes: nothing was counted
  kCancelled,      // the progress callback asked to stop: nothing is reported
};

struct GraphletCount {
  std::string code;
  uint64_t count;

  friend bool operator==(const GraphletCount&, const GraphletCount&) = default;
};

struct NodeOrbitCount {
  int32_t node;
  uint32_t orbit;  // index into CountResult::orbitKeys
  uint64_t count;

  friend bool operator==(const NodeOrbitCount&, const NodeOrbitCount&) = default;
};

struct CountFigures {
  double cpuSeconds = 0;   // processor time of the whole process during the count
  double wallSeconds = 0;
  uint64_t statesVisited = 0;  // merged partial graphlets the engine extended
  unsigned threads = 0;        // threads the count ran on
  double lastThreadAloneSeconds = 0;  // how long the last thread to finish counted alone
};

// The count of one code among the graphlets whose root lies in the bin
// [start, start + width) of a count over time.
struct TimelineCount {
  int64_t start;
  std::string code;
  uint64_t count;

  friend bool operator==(const TimelineCount&, const TimelineCount&) = default;
};

struct CountResult {
  CountStatus status = CountStatus::kComplete;
  std::vector<GraphletCount> graphletCounts;    // by code, byte order (the counts file's order)
  std::vector<std::string> orbitKeys;           // byte order
  std::vector<NodeOrbitCount> nodeOrbitCounts;  // by node id, then key
  uint64_t totalGraphlets = 0;                  // saturating at 2^64 - 1
  CountFigures figures;
  std::vector<TimelineCount> timeline;          // with a bin width: bins in time order, then by code
};

}  // namespace evtmotif
