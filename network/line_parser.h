#pragma once

// The loaders' work on text: cutting input into batches of whole lines,
// parsing pieces of a batch on several threads with labels numbered per
// piece, and then agreeing on node ids in order of first appearance.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "network/byte_source.h"
#include "network/event.h"
#include "network/label_index.h"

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
struct ParsedPiece {
  labels::LabelIndex labels;
  std::vector<TEvent> events;       // node1, node2: numbers of `labels`
  std::vector<uint32_t> selfLoops;  // the label of each self-loop line, in order
  bool badLine = false;

  // Empties the piece, keeping its storage for the next piece of text.
  void clear() {
    labels.clear();
    events.clear();
    selfLoops.clear();
    badLine = false;
  }
};

// Parses whole lines; the last one may lack its line feed.
void parsePiece(std::string_view text, const LineFormat& format, ParsedPiece& piece);

// Adds one labelled event to `piece`, as parsing its line would.
void addEvent(ParsedPiece& piece, std::string_view label1, std::string_view label2, int64_t time);

// Node ids for labels, 1, 2, 3, ... in order of first appearance over all the
// pieces ever numbered. The work is shared out by label hash, so threads look
// up disjoint parts of the table.
class NodeNumbering {
 public:
  explicit NodeNumbering(unsigned threads);

  // Numbers the labels of `pieces[0 .. count)`, taken in order, and rewrites
  // their events from piece numbers to node ids.
  void number(std::vector<ParsedPiece>& pieces, std::size_t count);
  std::size_t size() const { return static_cast<std::size_t>(nextId_ - 1); }
  // Label -> id for every label numbered.
  std::map<std::string, int32_t, std::less<>> labelMap() const;

 private:
  static constexpr unsigned kShards = 64;
  static unsigned shardOf(uint64_t hash) { return static_cast<unsigned>((hash * 0x9E3779B97F4A7C15ULL) >> 58); }

  // Per piece: its labels by group, and each label's place in its shard and its id.
  struct PieceWork {
    std::vector<uint32_t> groupBegin;  // labels of group g: byGroup[groupBegin[g] .. groupBegin[g+1])
    std::vector<uint32_t> byGroup;
    std::vector<uint32_t> place;
    std::vector<uint8_t> isNew;
    std::vector<int32_t> id;
  };

  unsigned threads_;
  unsigned groups_;
  std::vector<PieceWork> work_;  // kept between calls for its storage  // shard s belongs to group s % groups_, one thread each
  std::vector<labels::LabelIndex> shards_;
  std::vector<std::vector<int32_t>> idsOf_;  // per shard: the id of each label
  int32_t nextId_ = 1;
};

// Hands out the text of a source in batches of whole lines, each batch at
// least `batchSize` bytes unless the text ends.
class LineBatches {
 public:
  LineBatches(text::ByteSource& source, std::size_t batchSize);
  // Sets `batch` to the next lines; the view lives until the next call.
  bool next(std::string_view& batch);

 private:
  text::ByteSource& source_;
  std::unique_ptr<char[]> buffer_;  // not zeroed: only bytes read are looked at
  std::size_t capacity_;
  std::size_t carryBegin_ = 0;
  std::size_t carryEnd_ = 0;
  bool ended_ = false;
};

// Cuts `text` into up to `pieces` parts at line ends, of about equal size.
std::vector<std::string_view> cutAtLineEnds(std::string_view text, std::size_t pieces);

}  // namespace loading
