#pragma once

// The loaders' work on text: cutting input into batches of whole lines,
// parsing pieces of a batch on several threads with labels numbered per
// piece, and then agreeing on node ids in order of first appearance. The one
// parser of the event-list and snapshot formats, and the loaders' messages,
// for every front end that reads them.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "network/byte_source.h"
#include "network/event.h"
#include "network/label_index.h"
#include "network/message_sink.h"

namespace loading {

// How the lines of one input file read.
struct LineFormat {
  std::string_view delimiter;  // not empty
  bool snapshot = false;       // "node1<d>node2" with a fixed time, else "node1<d>node2<d>time"
  int64_t snapshotTime = 0;
};

// The lines of a piece of text: events with labels numbered in the piece in
// order of first appearance (node1 before node2), in line order. Parsing stops
// at the first line with the wrong number of fields.
inline constexpr std::size_t kNoLine = SIZE_MAX;

struct ParsedPiece {
  labels::LabelIndex labels;        // every label of the pieces parsed into this one
  // The number + 1 in `labels` of labels written as plain decimal numbers, by
  // their value (0: not known yet): most files name nodes by small numbers,
  // and an array finds them without hashing or comparing text.
  std::vector<uint32_t> numberOfValue;
  std::vector<TEvent> events;       // node1, node2: numbers of `labels`
  std::vector<uint32_t> selfLoops;  // the label of each self-loop line, in order
  std::size_t lines = 0;            // lines stored: events and self loops
  // Lines counted in the piece from 0: that of the first event, and of the
  // first event earlier than the event before it (kNoLine when none).
  std::size_t firstEventLine = kNoLine;
  std::size_t firstDisorderLine = kNoLine;
  // The line that stopped parsing (without its line end) and how many delimiters it holds.
  bool badLine = false;
  std::string_view badLineText;
  std::size_t badLineDelimiters = 0;

  // Empties the piece for the next piece of text. The labels stay: a label
  // the piece has seen before keeps its number, and only labels new to the
  // piece need numbering again.
  void clear() {
    events.clear();
    selfLoops.clear();
    lines = 0;
    firstEventLine = firstDisorderLine = kNoLine;
    badLine = false;
    badLineText = {};
    badLineDelimiters = 0;
  }
};

// Parses whole lines; the last one may lack its line feed. A snapshot line
// loses the carriage return of a CR LF line end before it is cut.
void parsePiece(std::string_view text, const LineFormat& format, ParsedPiece& piece);

// Adds one labelled event to `piece`, as parsing its line would.
void addEvent(ParsedPiece& piece, std::string_view label1, std::string_view label2, int64_t time);

// The loaders' messages, byte for byte as the programs print them.
inline constexpr std::string_view kEventListStart = "Initializing temporal network...";
inline constexpr std::string_view kFormatErrorMessage = "ERROR: Incorrect file format\n";
// evtmotif::kSelfLoopNotice, the label and a line feed: one message per self-loop line.
std::string selfLoopNotice(std::string_view label);
// "Network initialized: <nodes> nodes and <events> events" and a line feed.
std::string networkSummary(std::size_t nodes, std::size_t events);

// Node ids for labels, 1, 2, 3, ... in order of first appearance over all the
// pieces ever numbered. The work is shared out by label hash, so threads look
// up disjoint parts of the table.
class NodeNumbering {
 public:
  explicit NodeNumbering(unsigned threads);

  // Numbers the labels of `pieces[0 .. count)`, taken in order. Piece p must
  // be the same piece from call to call, its labels kept: those it held at
  // the last call keep their ids.
  void number(const std::vector<ParsedPiece>& pieces, std::size_t count);
  // The node id of each label number of piece p, as last numbered.
  const std::vector<int32_t>& idsOf(std::size_t piece) const { return work_[piece].id; }
  std::size_t size() const { return static_cast<std::size_t>(nextId_ - 1); }
  // Label -> id for every label numbered.
  std::map<std::string, int32_t, std::less<>> labelMap() const;

 private:
  static constexpr unsigned kShards = 64;
  static unsigned shardOf(uint64_t hash) { return static_cast<unsigned>((hash * 0x9E3779B97F4A7C15ULL) >> 58); }

  // Per piece: the id of each of its labels, and for the labels it gained
  // since it was last numbered, their order by group and their places in the
  // shards. A piece's numbers for labels it saw before keep their ids, so a
  // label is looked up in the shards once per piece, not once per batch.
  struct PieceWork {
    std::vector<int32_t> id;           // per label number of the piece
    std::vector<uint32_t> groupBegin;  // new labels of group g: byGroup[groupBegin[g] .. groupBegin[g+1])
    std::vector<uint32_t> byGroup;
    std::vector<uint32_t> place;       // per new label, counted from the first new one
    std::vector<uint8_t> isNew;        // new to every piece before
  };

  unsigned threads_;
  unsigned groups_;
  std::vector<PieceWork> work_;  // per piece, kept with the piece's labels from call to call
  std::vector<labels::LabelIndex> shards_;  // shard s belongs to group s % groups_, one thread each
  std::vector<std::vector<int32_t>> idsOf_;  // per shard: the id of each label
  int32_t nextId_ = 1;
};

// Hands out the text of a source in batches of whole lines, each batch at
// most `batchSize` bytes unless a line is longer. A byte order mark at the start
// of the text is not handed out. A plain file is read on up to `threads` threads;
// a text that the source holds whole is handed out where it lies.
class LineBatches {
 public:
  LineBatches(text::ByteSource& source, std::size_t batchSize, unsigned threads = 1);
  // Sets `batch` to the next lines; the view lives until the next call.
  bool next(std::string_view& batch);

 private:
  bool nextOfWhole(std::string_view& batch);

  text::ByteSource& source_;
  unsigned threads_;
  std::string_view whole_;  // what is left of a text the source holds whole
  std::unique_ptr<char[]> buffer_;  // not zeroed: only bytes read are looked at
  std::size_t capacity_;
  std::size_t carryBegin_ = 0;
  std::size_t carryEnd_ = 0;
  bool ended_ = false;
  bool atStart_ = true;  // a byte order mark may open the text
};

// Cuts `text` into up to `pieces` parts at line ends, of about equal size.
std::vector<std::string_view> cutAtLineEnds(std::string_view text, std::size_t pieces);

// How much text is parsed at once.
struct PieceSizes {
  // Text per thread and batch: large enough that starting the threads of a
  // batch costs little beside parsing it, small enough that the batch's text
  // and its pieces' events are memory used again, not asked anew of the
  // system for a large part of the file.
  std::size_t batchBytesPerThread = std::size_t{8} << 20;
  // A batch is cut into pieces no smaller than this.
  std::size_t smallestPiece = std::size_t{256} << 10;
};

// Gathers the events of input lines, with node ids, and sends the loaders'
// messages for them. Text is read in batches of whole lines; each batch is
// cut at line ends into pieces that threads parse at once, numbering labels
// per piece. The pieces are then taken in text order to agree on node ids and
// to send the messages in line order, so that everything comes out as one
// reader going line by line would give it. A bad line ends loading after the
// lines before it, even when later pieces are already parsed. Pieces and their
// tables are kept from batch to batch, so that a large file does not ask the
// system for fresh memory at every batch, and a piece's labels are numbered
// once, not again in every batch.
class EventLoader {
 public:
  EventLoader(const evtmotif::MessageSink& messages, unsigned threads, PieceSizes sizes = {});

  // Loads the lines of `source`; false when a bad line or a damaged stream
  // ends loading. A byte order mark at the start is skipped.
  bool loadLines(text::ByteSource& source, const LineFormat& format);

  // The line that ended loading: its number in its file (from 1), its text
  // (without line end) and how many delimiters it holds. Number 0: none.
  struct BadLine {
    std::size_t number = 0;
    std::string text;
    std::size_t delimiters = 0;
  };
  const BadLine& badLine() const { return badLine_; }
  // Lines of the file being (or last) loaded taken so far.
  std::size_t linesInFile() const { return linesBefore_; }
  // The number of the first line (in its file, from 1) whose event is earlier
  // than the event stored before it; 0 when all came in time order.
  std::size_t firstOutOfOrderLine() const { return firstOutOfOrderLine_; }
  // Loads one event given by its labels, as a line holding them would load.
  void addEvent(std::string_view label1, std::string_view label2, int64_t time);
  // Takes in the events given to addEvent since the last call.
  void flushAdded();

  std::size_t nodeCount() const { return numbering_.size(); }
  // Label -> node id of every label seen.
  std::map<std::string, int32_t, std::less<>> labelMap() const { return numbering_.labelMap(); }
  // The events loaded, in load order, with node ids; the loader is spent.
  std::vector<TEvent> takeEvents();

 private:
  bool take(std::size_t count);  // false at a bad line
  void reserveFor(const text::ByteSource& source, std::size_t batchBytes, std::size_t pieceCount);

  evtmotif::MessageSink messages_;
  unsigned threads_;
  PieceSizes sizes_;
  NodeNumbering numbering_;
  std::vector<ParsedPiece> pieces_;
  std::vector<TEvent> loaded_;
  std::size_t linesBefore_ = 0;  // lines of the current file taken in earlier batches
  int64_t previousTime_ = INT64_MIN;
  bool storedAny_ = false;
  std::size_t firstOutOfOrderLine_ = 0;
  BadLine badLine_;
};

}  // namespace loading
