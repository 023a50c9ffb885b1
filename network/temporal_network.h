#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "network/event.h"
#include "network/message_sink.h"
#include "network/node_event_lists.h"

namespace evtmotif {

// One event of an input line: the two node labels and the time.
struct LabelledEvent {
  std::string node1;
  std::string node2;
  int64_t time;
};

}  // namespace evtmotif

// Count only causal graphlets. Set once from the command line before the first
// successor search; read by the successor search, the count report and the
// output names.
extern bool ONLY_CAUSAL_EVENTS;

// A loaded temporal network: per-node event lists, node labels and the caches
// that the counting engine reads. One network serves one delta_t and one
// setting of ONLY_CAUSAL_EVENTS for its life in getNextEvents, since the memo
// keys hold neither; the counting engine only reads the network and serves any.
//
// Every constructor ends with the time-ordered event list built, also when
// loading stopped early, so that a loaded network can be read as const.
namespace loading {
class EventLoader;
}  // namespace loading

class TemporalNetwork {
 public:
  // Snapshot series: every file that opens is one time step (0, 1, 2, ...);
  // each line is "node1<delimiter>node2".
  TemporalNetwork(bool directed, std::vector<std::string> fileNames, std::string delimiter);
  // Event list: each line is "node1<delimiter>node2<delimiter>time".
  TemporalNetwork(bool directed, std::string fileName, std::string delimiter);
  // The same loaders, with what they would print on standard output passed to
  // `messages`, parsing on up to `threads` threads. A file whose first two
  // bytes are 1f 8b is read as gzip; a damaged stream ends loading like a line
  // with the wrong number of fields.
  TemporalNetwork(bool directed, std::vector<std::string> fileNames, std::string delimiter,
                  const evtmotif::MessageSink& messages, unsigned threads = 1);
  TemporalNetwork(bool directed, std::string fileName, std::string delimiter,
                  const evtmotif::MessageSink& messages, unsigned threads = 1);
  // The network an event list with these lines would load into, with the same messages.
  TemporalNetwork(bool directed, const std::vector<evtmotif::LabelledEvent>& events,
                  const evtmotif::MessageSink& messages);
  // A network with the node ids and labels of `like` and the given events
  // (node ids of `like`, none below 0), stored in time order (equal times keep
  // their order) as a time-ordered event list would store them. Self loops are skipped.
  TemporalNetwork(const TemporalNetwork& like, std::vector<TEvent> events);

  // Node id -> (time, other node id) for each event touching the node, in load
  // order. Held flat; reads as the ordered map of node id to pairs.
  NodeEventLists adjacency;
  // False: every event is stored under both nodes; true: under node1 only.
  bool directed;
  // Node label as written in the input -> node id (1, 2, ... by first appearance).
  std::map<std::string, int32_t, std::less<>> nodeIds;
  // All events in time order (ties by node1, then node2); built at the end of loading.
  std::vector<TEvent> events;
  // Successor lists already computed, keyed by the event's three fields.
  std::unordered_map<TEvent, std::vector<TEvent>, TEventHash> nextEventsCache;

  // A copy of all events in ascending time.
  std::vector<TEvent> getEvents();
  std::size_t getEventCount();

  // Events that may follow e: they touch a node of e and lie in (e.time, e.time + delta_t],
  // oriented with the shared node first; the list of e.node1 is searched first.
  // With ONLY_CAUSAL_EVENTS, an event x-v is dropped when the same list holds an
  // earlier x-v event in (e.time - delta_t, e.time] and v is not the other node of e.
  std::vector<TEvent> getNextEvents(TEvent e, int64_t delta_t);

  // True when loading printed "ERROR: Unable to open file" or "ERROR: Incorrect
  // file format": the network holds only part of the input.
  bool loadReportedError() const { return loadReportedError_; }
  // After "ERROR: Incorrect file format": where and why, as one line of text
  // ("file 'net.csv', line 1: expected 3 fields separated by a tab, found 1");
  // empty when loading did not stop at a malformed line.
  const std::string& formatErrorDetail() const { return formatErrorDetail_; }
  // The input files that could not be opened, in the order tried.
  const std::vector<std::string>& unopenedFiles() const { return unopenedFiles_; }
  // The number (from 1) of the first event-list line whose time is earlier
  // than that of the event stored before it; 0 when the events came in time
  // order. Successors are then searched in file order, which misses some.
  std::size_t firstOutOfOrderLine() const { return firstOutOfOrderLine_; }

 private:
  void buildEventCache();
  // Stores `loaded` (events in load order, node ids below `nodeLimit`) as the network.
  void store(std::vector<TEvent>&& loaded, std::size_t nodeLimit, unsigned threads);
  void reportOpenError(const std::string& fileName, const evtmotif::MessageSink& messages);
  void reportFormatError(const evtmotif::MessageSink& messages, std::string detail);
  void reportSummary(const evtmotif::MessageSink& messages);
  // Takes the labels and events `loader` read as the network, then reports how
  // loading ended: the format error (`problem`) when it stopped early, else the summary.
  void finishLoading(loading::EventLoader& loader, bool complete, std::string problem,
                     const evtmotif::MessageSink& messages, unsigned threads);

  bool loadReportedError_ = false;
  std::string formatErrorDetail_;
  std::vector<std::string> unopenedFiles_;
  std::size_t firstOutOfOrderLine_ = 0;
};

// Cuts `text` at every `separator`: empty items are kept, except that a trailing
// separator adds none; an empty text gives no items.
std::vector<std::string> split(const std::string& text, char separator);
