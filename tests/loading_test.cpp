// The loaders' parts: the label table, loading in pieces on several threads,
// gzip input, and the flat per-node lists with their map form.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "network/byte_source.h"
#include "network/label_index.h"
#include "network/line_parser.h"
#include "network/node_event_lists.h"
#include "network/temporal_network.h"
#include "network/text_parsing.h"
#include "tests/test_support.h"

namespace {

using testing_support::ScratchDir;

// --- Label table -------------------------------------------------------------

TEST(LabelIndex, NumbersLabelsOfEverySizeInOrderOfFirstInsertion) {
  // Labels of 0 to 20 bytes that differ only in their last byte, in a zero
  // byte, or in size alone: the slot's copy of the first bytes must not
  // confuse any two of them.
  std::vector<std::string> labels;
  for (std::size_t size = 0; size <= 20; ++size) {
    labels.push_back(std::string(size, 'x'));
    if (size > 0) {
      labels.push_back(std::string(size - 1, 'x') + 'y');
      labels.push_back(std::string(size - 1, 'x') + '\0');
    }
  }
  labels.push_back(std::string("a\0b", 3));
  labels.push_back(std::string("a\0c", 3));
  labels::LabelIndex index;
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < labels.size(); ++i) {
      bool inserted = false;
      const uint32_t number = index.findOrInsert(labels[i], labels::hashLabel(labels[i]), inserted);
      EXPECT_EQ(number, i) << "label of size " << labels[i].size();
      EXPECT_EQ(inserted, pass == 0);
      EXPECT_EQ(index.labelOf(number), labels[i]);
    }
  }
  EXPECT_EQ(index.find("not there", labels::hashLabel("not there")), labels::LabelIndex::kAbsent);
  index.clear();
  EXPECT_EQ(index.size(), 0u);
  EXPECT_EQ(index.find(labels[3], labels::hashLabel(labels[3])), labels::LabelIndex::kAbsent);
}

TEST(LabelIndex, HoldsManyLabelsThroughGrowth) {
  labels::LabelIndex index;
  for (uint32_t i = 0; i < 100000; ++i) {
    const std::string label = std::to_string(i * 7919u);
    bool inserted = false;
    ASSERT_EQ(index.findOrInsert(label, labels::hashLabel(label), inserted), i);
  }
  for (uint32_t i = 0; i < 100000; i += 997) {
    const std::string label = std::to_string(i * 7919u);
    EXPECT_EQ(index.find(label, labels::hashLabel(label)), i);
  }
}

// --- Loading in pieces -------------------------------------------------------

struct PieceLoad {
  std::string console;
  bool complete = true;
  std::map<std::string, int32_t, std::less<>> labels;
  std::vector<TEvent> events;
  std::size_t badLine = 0;
  std::string badLineText;
  std::size_t firstOutOfOrderLine = 0;
};

PieceLoad loadInPieces(const std::string& path, const std::string& delimiter, bool snapshot, unsigned threads,
                       loading::PieceSizes sizes) {
  PieceLoad load;
  loading::EventLoader loader([&](std::string_view text) { load.console += text; }, threads, sizes);
  text::ByteSource source(path);
  load.complete = loader.loadLines(source, loading::LineFormat{delimiter, snapshot, 7});
  load.labels = loader.labelMap();
  load.badLine = loader.badLine().number;
  load.badLineText = loader.badLine().text;
  load.firstOutOfOrderLine = loader.firstOutOfOrderLine();
  load.events = loader.takeEvents();
  return load;
}

struct PieceCase {
  const char* name;
  std::string content;
  std::string delimiter;
  bool snapshot;
};

class PiecewiseLoading : public testing::TestWithParam<PieceCase> {};

// Cut into pieces of a few bytes and parsed on several threads, a file must
// load exactly as in one piece: ids by first appearance across pieces,
// messages in line order, the first bad line and what came before it.
TEST_P(PiecewiseLoading, GivesWhatOnePieceGives) {
  const PieceCase& c = GetParam();
  const ScratchDir dir;
  const std::string path = dir.write("input.txt", c.content);
  const PieceLoad whole = loadInPieces(path, c.delimiter, c.snapshot, 1, {});
  for (const loading::PieceSizes sizes : {loading::PieceSizes{1, 1}, loading::PieceSizes{7, 3}, loading::PieceSizes{64, 16}}) {
    for (const unsigned threads : {1u, 2u, 4u}) {
      SCOPED_TRACE("pieces of " + std::to_string(sizes.smallestPiece) + " bytes on " + std::to_string(threads) +
                   " threads");
      const PieceLoad cut = loadInPieces(path, c.delimiter, c.snapshot, threads, sizes);
      EXPECT_EQ(cut.console, whole.console);
      EXPECT_EQ(cut.complete, whole.complete);
      EXPECT_EQ(cut.labels, whole.labels);
      EXPECT_EQ(cut.events, whole.events);
      EXPECT_EQ(cut.badLine, whole.badLine);
      EXPECT_EQ(cut.badLineText, whole.badLineText);
      EXPECT_EQ(cut.firstOutOfOrderLine, whole.firstOutOfOrderLine);
    }
  }
}

// Strings built by appending: chains of + trip a false warning of the compiler.
std::string named(const char* prefix, int number) {
  std::string name = prefix;
  name.append(std::to_string(number));
  return name;
}

// An event-list line.
void appendLine(std::string& text, const std::string& label1, const std::string& label2, int time) {
  text.append(label1).append("\t").append(label2).append("\t").append(std::to_string(time)).append("\n");
}

// Labels that first appear late in the file, after many lines of others.
std::string manyLines() {
  std::string text;
  for (int i = 0; i < 120; ++i) {
    appendLine(text, named("n", i % 37), named("n", (i * 7) % 41 + 5), i / 3);
    if (i % 40 == 39) appendLine(text, named("late", i), named("late", i), 1);
  }
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PiecewiseLoading,
    testing::Values(PieceCase{"ManyLines", manyLines(), "\t", false},
                    PieceCase{"BadLineLate", manyLines() + "x\ty\n" + manyLines(), "\t", false},
                    PieceCase{"BadLineFirst", "just one field\na\tb\t1\n", "\t", false},
                    PieceCase{"OutOfOrder", "a\tb\t5\nb\tc\t6\nc\td\t2\nd\te\t1\n", "\t", false},
                    PieceCase{"NoFinalLineFeed", "a\tb\t1\nb\tc\t2", "\t", false},
                    PieceCase{"LongLine", "a\tb\t1\n" + std::string(500, 'L') + "\tb\t2\nb\tc\t3\n", "\t", false},
                    PieceCase{"ByteOrderMark", "\xEF\xBB\xBF" "a\tb\t1\nb\ta\t2\n", "\t", false},
                    PieceCase{"TwoCharacterDelimiter", "a, b, 1\nb, c, 2\nc, , 3\n, a, 4\n", ", ", false},
                    PieceCase{"SnapshotCrLf", "a\tb\r\nb\tc\r\nc\ta\n", "\t", true},
                    PieceCase{"SnapshotCarriageReturnDelimiter", "a\rb\r\nb\rc\r\n", "\r", true},
                    PieceCase{"Empty", "", "\t", false}),
    [](const testing::TestParamInfo<PieceCase>& info) { return std::string(info.param.name); });

TEST(PiecewiseLoading, NumbersLabelsByFirstAppearanceAndStopsAtTheBadLine) {
  const ScratchDir dir;
  const std::string path = dir.write("input.txt", "b\ta\t1\nc\tb\t2\nd\td\t3\nbad\n e\tf\t4\n");
  const PieceLoad load = loadInPieces(path, "\t", false, 3, {1, 1});
  EXPECT_FALSE(load.complete);
  EXPECT_EQ(load.labels, (std::map<std::string, int32_t, std::less<>>{{"a", 2}, {"b", 1}, {"c", 3}, {"d", 4}}));
  EXPECT_EQ(load.events, (std::vector<TEvent>{{1, 1, 2}, {2, 3, 1}}));
  EXPECT_EQ(load.console, "self loop is found. node-d\n");
  EXPECT_EQ(load.badLine, 4u);
  EXPECT_EQ(load.badLineText, "bad");
}

// Labels that read as numbers are still told apart by their text ("7" and
// "07" are two nodes), whether short enough to be found by their value or
// not, and times of any length read as their digits say.
TEST(PiecewiseLoading, TellsNumericLabelsApartByTheirTextAndReadsTimesOfAnyLength) {
  const ScratchDir dir;
  const std::string path = dir.write("input.txt",
                                     "7\t07\t0005\n"
                                     "0\t00\t12345678\n"
                                     "07\t7\t123456789012\n"
                                     "123456789\t1234567890\t999999999999999999\n"
                                     "0\t7\t-3\n"
                                     "999999999\t1234567890\t+4\n"
                                     "65536\t65535\t1\n");
  const std::map<std::string, int32_t, std::less<>> labels = {
      {"7", 1}, {"07", 2}, {"0", 3}, {"00", 4}, {"123456789", 5}, {"1234567890", 6}, {"999999999", 7},
      {"65536", 8}, {"65535", 9}};
  const std::vector<TEvent> events = {{5, 1, 2}, {12345678, 3, 4}, {123456789012, 2, 1}, {999999999999999999, 5, 6},
                                      {-3, 3, 1}, {4, 7, 6}, {1, 8, 9}};
  for (const loading::PieceSizes sizes : {loading::PieceSizes{}, loading::PieceSizes{1, 1}}) {
    for (const unsigned threads : {1u, 3u}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, pieces of " + std::to_string(sizes.smallestPiece) + " bytes");
      const PieceLoad load = loadInPieces(path, "\t", false, threads, sizes);
      EXPECT_TRUE(load.complete);
      EXPECT_EQ(load.labels, labels);
      EXPECT_EQ(load.events, events);
    }
  }
}

// --- gzip input ----------------------------------------------------------------

std::string gzipped(const std::string& text) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

struct LoadedFile {
  std::unique_ptr<TemporalNetwork> network;
  std::string console;
};

LoadedFile loadFile(const std::string& path, unsigned threads = 1) {
  LoadedFile loaded;
  loaded.network = std::make_unique<TemporalNetwork>(
      false, path, "\t", [&](std::string_view text) { loaded.console += text; }, threads);
  return loaded;
}

std::string sampleLines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) appendLine(text, named("v", i % 101), named("w", i % 13), i / 4);
  return text;
}

TEST(GzipInput, LoadsAsItsText) {
  const std::string text = sampleLines(20000);
  const ScratchDir dir;
  const LoadedFile plain = loadFile(dir.write("plain.tsv", text));
  // Several members one after another read as one text.
  const std::string half = sampleLines(10000);
  const std::string rest = text.substr(half.size());
  for (const std::string& data : {gzipped(text), gzipped(half) + gzipped(rest)}) {
    const LoadedFile compressed = loadFile(dir.write("net.gz", data), 4);
    EXPECT_EQ(compressed.console, plain.console);
    EXPECT_FALSE(compressed.network->loadReportedError());
    EXPECT_EQ(compressed.network->nodeIds, plain.network->nodeIds);
    EXPECT_EQ(compressed.network->events, plain.network->events);
    EXPECT_EQ(compressed.network->adjacency, plain.network->adjacency);
  }
}

TEST(GzipInput, DamageEndsLoadingAfterTheWholeLinesBeforeIt) {
  const ScratchDir dir;
  const std::string text = "a\tb\t1\nb\tc\t2\nc\td\t3\n";
  const std::string data = gzipped(text);
  struct Damage {
    const char* name;
    std::string data;
    std::size_t events;
  };
  std::string flipped = data;
  flipped[flipped.size() - 5] ^= 0x55;  // the stored length: the trailer check fails
  for (const Damage& damage : {Damage{"no trailer", data.substr(0, data.size() - 8), 3},
                               Damage{"bad trailer", flipped, 3},
                               Damage{"only the mark", data.substr(0, 2), 0},
                               Damage{"garbage after a member", data + "xyz", 3}}) {
    SCOPED_TRACE(damage.name);
    const LoadedFile loaded = loadFile(dir.write("cut.gz", damage.data));
    EXPECT_EQ(loaded.console, "Initializing temporal network...ERROR: Incorrect file format\n");
    EXPECT_TRUE(loaded.network->loadReportedError());
    EXPECT_EQ(loaded.network->events.size(), damage.events);
    EXPECT_NE(loaded.network->formatErrorDetail().find("the gzip data is damaged or cut short"), std::string::npos);
  }
}

TEST(GzipInput, OnlyTheTwoMarkBytesMakeAFileCompressed) {
  const ScratchDir dir;
  // 1f alone, or 8b 1f, are plain text (here labels).
  const LoadedFile loaded = loadFile(dir.write("plain.tsv", "\x1f\tb\t1\n\x8b\x1f\tc\t2\n"));
  EXPECT_FALSE(loaded.network->loadReportedError());
  EXPECT_EQ(loaded.network->events.size(), 2u);
  EXPECT_EQ(loaded.network->nodeIds.count("\x1f"), 1u);
}

TEST(ByteSource, ReadsTheSameBytesInAnyBlockSize) {
  const ScratchDir dir;
  const std::string text = sampleLines(3000);
  for (const std::string& data : {text, gzipped(text)}) {
    const std::string path = dir.write("bytes", data);
    for (const std::size_t block : {std::size_t{1}, std::size_t{3}, std::size_t{4096}, std::size_t{1} << 20}) {
      text::ByteSource source(path);
      std::string read;
      std::vector<char> buffer(block);
      for (std::size_t got; (got = source.read(buffer.data(), block)) > 0;) read.append(buffer.data(), got);
      EXPECT_EQ(read, text) << "blocks of " << block;
      EXPECT_FALSE(source.damaged());
    }
  }
}

// A gzip file whose text fits the limit is decompressed whole when it opens
// (where libdeflate is there); one whose text does not, or that is damaged,
// is inflated as it is read. Lines come out the same in batches of any size,
// each batch ending at a line end, from the whole text as from the stream.
TEST(ByteSource, DecompressesWhatFitsWholeAndStreamsTheRest) {
  const ScratchDir dir;
  const std::string text = std::string(text::kByteOrderMark) + sampleLines(20000);
  const std::string lines = text.substr(text::kByteOrderMark.size());
  const std::string half = text.substr(0, text.size() / 2 + 1);  // members need not end at a line end
  const std::string twoMembers = gzipped(half) + gzipped(text.substr(half.size()));
  struct Case {
    const char* name;
    std::string data;
    std::size_t largestWholeText;
    bool whole;
  };
  for (const Case& c : {Case{"one member", gzipped(text), text.size(), EVTMOTIF_HAVE_LIBDEFLATE != 0},
                        Case{"two members", twoMembers, text.size(), EVTMOTIF_HAVE_LIBDEFLATE != 0},
                        Case{"text over the limit", gzipped(text), text.size() - 1, false},
                        Case{"two members over the limit", twoMembers, text.size() - 1, false},
                        Case{"plain text", text, text.size(), false}}) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write("text", c.data);
    for (const std::size_t batchSize : {std::size_t{1}, std::size_t{777}, std::size_t{1} << 20}) {
      text::ByteSource source(path, c.largestWholeText);
      EXPECT_EQ(source.wholeText().empty(), !c.whole);
      if (c.whole) {
        EXPECT_TRUE(source.wholeText() == text);
      }
      loading::LineBatches batches(source, batchSize);
      std::string joined;
      for (std::string_view batch; batches.next(batch);) {
        ASSERT_TRUE(batch.ends_with('\n'));
        // From the whole text: as much as the batch size holds, or one longer line.
        if (c.whole) {
          ASSERT_TRUE(batch.size() <= batchSize || batch.find('\n') + 1 == batch.size());
          ASSERT_TRUE(joined.size() + batch.size() == lines.size() || batch.size() + 14 > batchSize);  // lines of up to 14 bytes
        }
        joined += batch;
      }
      EXPECT_TRUE(joined == lines) << joined.size() << " of " << lines.size() << " bytes in batches of " << batchSize;
      EXPECT_FALSE(source.damaged());
    }
  }
}

// Large blocks of a plain file are read in parts on several threads; the
// parts must join up in order, also where the file ends inside a block.
TEST(ByteSource, ReadsLargeBlocksInPartsOnSeveralThreads) {
  const ScratchDir dir;
  const std::string text = sampleLines(1'200'000);
  ASSERT_GT(text.size(), std::size_t{12} << 20);
  const std::string path = dir.write("bytes", text);
  for (const std::size_t block : {std::size_t{9} << 20, std::size_t{17} << 20, std::size_t{32} << 20}) {
    text::ByteSource source(path);
    std::string read;
    std::vector<char> buffer(block);
    for (std::size_t got; (got = source.read(buffer.data(), block, 4)) > 0;) read.append(buffer.data(), got);
    EXPECT_TRUE(read == text) << "blocks of " << block << ": " << read.size() << " of " << text.size() << " bytes";
  }
}

// --- Flat lists and their map form ----------------------------------------------

std::vector<TEvent> randomEvents(std::size_t count, int32_t nodes, int64_t timeRange, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<int32_t> node(1, nodes);
  std::uniform_int_distribution<int64_t> time(-timeRange / 2, timeRange / 2);
  std::vector<TEvent> events;
  for (std::size_t i = 0; i < count; ++i) {
    int32_t a = node(random);
    int32_t b = node(random);
    if (a == b) b = b % nodes + 1;
    // Copies of earlier events, and runs of equal times.
    if (i > 0 && random() % 10 == 0) {
      events.push_back(events[random() % i]);
      continue;
    }
    events.push_back(TEvent{random() % 4 == 0 && i > 0 ? events.back().time : time(random), a, b});
  }
  return events;
}

// The lists as the map form defines them: each event under both nodes (node1
// only, directed), in load order.
NodeEventLists::Map expectedMap(const std::vector<TEvent>& loaded, bool directed) {
  NodeEventLists::Map map;
  for (const TEvent& e : loaded) {
    map[e.node1].emplace_back(e.time, e.node2);
    if (!directed) map[e.node2].emplace_back(e.time, e.node1);
  }
  return map;
}

TEST(NodeEventLists, BuildsTheSameOnAnyNumberOfThreads) {
  // Large enough for every step to share its work out. Time-ordered input
  // takes its own road; out of order, a narrow range of times a counting
  // sort and a wide one a comparison sort.
  struct Shape {
    bool directed;
    int64_t timeRange;
    bool timeOrdered;
  };
  for (const Shape shape : {Shape{false, 1000, false}, Shape{true, int64_t{1} << 40, false}, Shape{false, 100000, true}}) {
    const bool directed = shape.directed;
    SCOPED_TRACE(std::string(directed ? "directed" : "undirected") + ", time range " +
                 std::to_string(shape.timeRange) + (shape.timeOrdered ? ", in time order" : ""));
    std::vector<TEvent> loaded = randomEvents((std::size_t{1} << 20) + 1000, 50000, shape.timeRange, 7);
    if (shape.timeOrdered) std::stable_sort(loaded.begin(), loaded.end(), sort_events_pred{});
    std::vector<TEvent> oneThreadEvents;
    const NodeEventLists one = NodeEventLists::build(std::vector<TEvent>(loaded), directed, 50001, 1, oneThreadEvents);
    std::vector<TEvent> manyThreadEvents;
    const NodeEventLists many = NodeEventLists::build(std::vector<TEvent>(loaded), directed, 50001, 6, manyThreadEvents);

    std::vector<TEvent> sorted = loaded;
    if (!directed) {
      for (TEvent& e : sorted) {
        if (e.node1 > e.node2) std::swap(e.node1, e.node2);
      }
    }
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(oneThreadEvents, sorted);
    EXPECT_EQ(manyThreadEvents, sorted);
    EXPECT_TRUE(one.map() == expectedMap(loaded, directed));
    EXPECT_TRUE(many.map() == one.map());
    int32_t largest = 0;
    for (const TEvent& e : loaded) largest = std::max({largest, e.node1, e.node2});
    EXPECT_EQ(one.largestNode(), largest);
    EXPECT_EQ(many.largestNode(), largest);
    ASSERT_EQ(many.entryCount(), one.entryCount());
    for (std::size_t i = 0; i < one.entryCount(); ++i) {
      ASSERT_EQ(many.entries()[i].end, one.entries()[i].end) << "entry " << i;
    }
    // Every entry names the distinct event it stands for, seen from its own node.
    std::size_t distinct = 0;
    for (std::size_t k = 0; k < sorted.size(); ++k) distinct += k == 0 || !(sorted[k] == sorted[k - 1]);
    EXPECT_EQ(one.distinctEventCount(), distinct);
    for (std::size_t node = 0; node < one.nodeLimit(); ++node) {
      for (std::size_t at = one.listBegin(node); at < one.listEnd(node); ++at) {
        const NodeEventLists::Entry& entry = one.entries()[at];
        const TEvent& e = oneThreadEvents[one.firstCopyOf(entry.end / 2)];
        const bool fromNode2 = (entry.end & 1u) != 0;
        ASSERT_EQ(e.time, entry.time);
        ASSERT_EQ(fromNode2 ? e.node2 : e.node1, static_cast<int32_t>(node));
        ASSERT_EQ(fromNode2 ? e.node1 : e.node2, entry.other);
      }
    }
  }
}

TEST(NodeEventLists, MapFormIsBuiltOnlyForItsReadersAndTakesTheirChanges) {
  const ScratchDir dir;
  LoadedFile loaded = loadFile(dir.write("net.tsv", "a\tb\t1\nb\tc\t2\n"));
  TemporalNetwork& network = *loaded.network;
  const TemporalNetwork& reader = network;
  const TEvent first = network.events[0];
  EXPECT_EQ(reader.adjacency.size(), 3u);  // a const read builds the map form
  EXPECT_FALSE(network.adjacency.edited());
  EXPECT_EQ(network.getNextEvents(first, 5).size(), 1u);
  // A change through the map form is what the successor search sees from then on.
  network.nextEventsCache.clear();
  network.adjacency[2].clear();
  EXPECT_TRUE(network.adjacency.edited());
  EXPECT_TRUE(network.getNextEvents(first, 5).empty());
  // A copy keeps both forms.
  const TemporalNetwork copy = network;
  EXPECT_EQ(copy.adjacency, network.adjacency);
  EXPECT_EQ(copy.events, network.events);
}

}  // namespace
