#include "distributed/share_loader.h"
#include "distributed/message_sizes.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

#include "counting/engine/root_cost.h"
#include "network/label_index.h"
#include "network/line_parser.h"
#include "network/text_parsing.h"

namespace {

// Root chunks dealt to each rank: enough that a burst the cost estimate
// misses is one small part of a rank's work (on CollegeMsg k5 with 3 ranks, 8
// chunks each left the count at 1.7x one process's time, 128 at about its
// time), few enough that the halos stay small.
constexpr std::size_t kChunksPerRank = 128;
// How many chunks, besides the dealt ones, every rank holds: the ranks take
// them from each other, in parts of their graphlets, as they run out of their
// own, so that they end together whatever the estimate missed. Together they
// have about the estimated cost of two ranks' dealt chunks (email-Eu-core k5 on 5 ranks of 3
// threads: 1.15 s with one rank's, 0.36 s with two, one process 0.30 s).
std::size_t sharedChunkCount(std::size_t ranks) { return ranks > 1 ? 2 * kChunksPerRank : 0; }

constexpr const char* kPassed = "share";  // what the size errors name

// floor(total * i / parts) for i <= parts, without overflow.
uint64_t partBoundary(uint64_t total, uint64_t i, uint64_t parts) {
  return total / parts * i + total % parts * i / parts;
}

int64_t saturatedAdd(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT64_MAX : INT64_MIN;
  return sum;
}

int64_t saturatedMultiply(int64_t a, int64_t b) {
  int64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) return INT64_MAX;  // both factors are positive here
  return product;
}

class InputFile {
 public:
  explicit InputFile(const std::string& name) : file_(std::fopen(name.c_str(), "rb")) {
    struct stat status {};
    if (file_ != nullptr && ::fstat(fileno(file_), &status) == 0 && S_ISREG(status.st_mode)) {
      size_ = static_cast<uint64_t>(status.st_size);
      regular_ = true;
    }
  }
  ~InputFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool readable() const { return file_ != nullptr && regular_; }
  uint64_t size() const { return size_; }

  bool read(uint64_t offset, std::size_t length, char* into) {
    if (::fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    return std::fread(into, 1, length, file_) == length;
  }

  // The first position at or after `position` where a line starts.
  uint64_t lineStartFrom(uint64_t position) {
    if (position == 0 || position >= size_) return std::min(position, size_);
    std::vector<char> block(1 << 16);
    for (uint64_t at = position - 1; at < size_;) {
      const auto length = static_cast<std::size_t>(std::min<uint64_t>(block.size(), size_ - at));
      if (!read(at, length, block.data())) return size_;
      const auto* found = static_cast<const char*>(std::memchr(block.data(), '\n', length));
      if (found != nullptr) return at + static_cast<uint64_t>(found - block.data()) + 1;
      at += length;
    }
    return size_;
  }

 private:
  std::FILE* file_;
  uint64_t size_ = 0;
  bool regular_ = false;
};

// This rank's lines, parsed by the loaders' own parser: node numbers are
// those of `piece.labels` until the ranks agree on node ids.
struct ParsedShare {
  loading::ParsedPiece piece;
  std::string badLine;  // the line that stopped parsing, kept beyond the text it was read from
};

// `startsTheFile`: the text is the file's first bytes, where a byte order mark
// is skipped as the loaders skip it.
ParsedShare parseShare(std::string_view text, bool startsTheFile, std::string_view delimiter) {
  if (startsTheFile) text::skipByteOrderMark(text);
  ParsedShare share;
  loading::parsePiece(text, loading::LineFormat{delimiter, false, 0}, share.piece);
  share.badLine = share.piece.badLineText;
  share.piece.badLineText = {};
  return share;
}

// A rough cost of each event as a root, so that the ranks' chunks take about
// equal work rather than equal numbers of events: estimatedRootCost of the
// events of the share that may follow it (at one of its nodes, within delta_t
// after it), as many levels deep as the engine's own estimate (CollegeMsg k5
// on 5 ranks of 3 threads, no chunks shared: the last rank ended after 0.74 s
// with one level, 0.55 s with four, one process of 15 threads 0.50 s). The chunks
// are dealt to the ranks in turn, which spreads what the estimate misses, and
// the ranks share the chunks of fewest roots (chooseOwners).
std::vector<double> rootCosts(const std::vector<TEvent>& events, std::size_t nodes, const ShareLimits& limits) {
  std::vector<std::size_t> listStart(nodes + 1, 0);
  for (const TEvent& e : events) {
    ++listStart[static_cast<std::size_t>(e.node1) + 1];
    ++listStart[static_cast<std::size_t>(e.node2) + 1];
  }
  for (std::size_t i = 0; i < nodes; ++i) listStart[i + 1] += listStart[i];
  std::vector<int64_t> times(listStart.back());
  {
    std::vector<std::size_t> fill(listStart.begin(), listStart.end() - 1);
    for (const TEvent& e : events) {
      times[fill[static_cast<std::size_t>(e.node1)]++] = e.time;
      times[fill[static_cast<std::size_t>(e.node2)]++] = e.time;
    }
  }
  // Events are in time order, so each node's list is too.
  auto followersAt = [&](int32_t node, int64_t time) {
    const auto begin = times.begin() + static_cast<std::ptrdiff_t>(listStart[static_cast<std::size_t>(node)]);
    const auto end = times.begin() + static_cast<std::ptrdiff_t>(listStart[static_cast<std::size_t>(node) + 1]);
    const auto after = std::upper_bound(begin, end, time);
    return static_cast<double>(std::upper_bound(after, end, saturatedAdd(time, std::max<int64_t>(0, limits.delta_t))) - after);
  };
  const int64_t levels = rootCostLevels(limits.k_max, kRootCostDepth);
  std::vector<double> costs;
  costs.reserve(events.size());
  for (const TEvent& e : events) {
    costs.push_back(estimatedRootCost(followersAt(e.node1, e.time) + followersAt(e.node2, e.time), levels));
  }
  return costs;
}

// What every rank needs to know of every share.
struct ShareSummary {
  int64_t lines;  // stored: events and self loops, the malformed line not among them
  int64_t formatError;
  int64_t timeOrdered;
  int64_t events;
  int64_t firstTime;
  int64_t lastTime;
};

// Every share's summary, in rank order, on every rank: collective.
std::vector<ShareSummary> gatherSummaries(const loading::ParsedPiece& piece, MPI_Comm comm, std::size_t ranks) {
  const ShareSummary mine{static_cast<int64_t>(piece.lines), piece.badLine ? 1 : 0,
                          piece.firstDisorderLine == loading::kNoLine ? 1 : 0,
                          static_cast<int64_t>(piece.events.size()),
                          piece.events.empty() ? 0 : piece.events.front().time,
                          piece.events.empty() ? 0 : piece.events.back().time};
  std::vector<ShareSummary> summaries(ranks);
  constexpr int kSummaryFields = sizeof(ShareSummary) / sizeof(int64_t);
  MPI_Allgather(&mine, kSummaryFields, MPI_INT64_T, summaries.data(), kSummaryFields, MPI_INT64_T, comm);
  return summaries;
}

// How much of the input loading takes: the shares up to the first malformed
// line, which ends loading as it ends the loaders'.
struct InputExtent {
  std::size_t errorShare;  // the share that holds the malformed line, or the number of shares
  std::size_t usedShares;  // the shares before it, and it
  uint64_t events;         // of the used shares
  bool timeOrdered;        // the used shares' events, one after the other, in time order
};

InputExtent inputExtent(const std::vector<ShareSummary>& summaries) {
  const std::size_t shares = summaries.size();
  InputExtent extent{shares, shares, 0, true};
  for (std::size_t s = 0; s < shares && extent.errorShare == shares; ++s) {
    if (summaries[s].formatError != 0) extent.errorShare = s;
  }
  extent.usedShares = std::min(shares, extent.errorShare + 1);
  bool anyEvents = false;
  int64_t lastTime = 0;
  for (std::size_t s = 0; s < extent.usedShares; ++s) {
    extent.events += static_cast<uint64_t>(summaries[s].events);
    if (summaries[s].events == 0) continue;
    if (summaries[s].timeOrdered == 0 || (anyEvents && summaries[s].firstTime < lastTime)) extent.timeOrdered = false;
    anyEvents = true;
    lastTime = summaries[s].lastTime;
  }
  return extent;
}

// Bytes gathered on rank 0 from every rank, in rank order.
std::vector<char> gatherOnRankZero(const std::string& bytes, MPI_Comm comm, int rank, int ranks) {
  int size = distributed::checkedInt(bytes.size(), kPassed);
  std::vector<int> sizes(static_cast<std::size_t>(ranks), 0);
  MPI_Gather(&size, 1, MPI_INT, sizes.data(), 1, MPI_INT, 0, comm);
  std::vector<char> gathered;
  std::vector<int> offsets(static_cast<std::size_t>(ranks), 0);
  if (rank == 0) {
    offsets = distributed::displacements(sizes, kPassed);
    gathered.resize(static_cast<std::size_t>(offsets.back()) + static_cast<std::size_t>(sizes.back()));
  }
  MPI_Gatherv(bytes.data(), size, MPI_CHAR, gathered.data(), sizes.data(), offsets.data(), MPI_CHAR, 0, comm);
  return gathered;
}

// Gives every share's labels their ids, 1, 2, ... in order of first appearance
// over the shares in order: returns this rank's ids, by label number, and fills
// `nodeIds` on rank 0 with every label. Collective.
std::vector<int32_t> agreeNodeIds(const labels::LabelIndex& labels, std::map<std::string, int32_t, std::less<>>& nodeIds,
                                  MPI_Comm comm, int rank, int ranks) {
  std::string packed;
  for (uint32_t l = 0; l < labels.size(); ++l) {
    const std::string_view label = labels.labelOf(l);
    const auto length = static_cast<uint32_t>(label.size());
    packed.append(reinterpret_cast<const char*>(&length), sizeof length);
    packed += label;
  }
  const std::vector<char> gathered = gatherOnRankZero(packed, comm, rank, ranks);
  packed = {};

  int labelCount = distributed::checkedInt(labels.size(), kPassed);
  std::vector<int> idCounts(static_cast<std::size_t>(ranks), 0);
  MPI_Gather(&labelCount, 1, MPI_INT, idCounts.data(), 1, MPI_INT, 0, comm);
  std::vector<int32_t> allIds;
  std::vector<int> idOffsets(static_cast<std::size_t>(ranks), 0);
  if (rank == 0) {
    idOffsets = distributed::displacements(idCounts, kPassed);
    allIds.reserve(static_cast<std::size_t>(idOffsets.back()) + static_cast<std::size_t>(idCounts.back()));
    for (std::size_t at = 0; at < gathered.size();) {
      uint32_t length = 0;
      std::memcpy(&length, gathered.data() + at, sizeof length);
      at += sizeof length;
      const std::string_view label(gathered.data() + at, length);
      at += length;
      auto found = nodeIds.find(label);
      if (found == nodeIds.end()) found = nodeIds.emplace(std::string(label), static_cast<int32_t>(nodeIds.size()) + 1).first;
      allIds.push_back(found->second);
    }
  }
  std::vector<int32_t> ids(labels.size());
  MPI_Scatterv(allIds.data(), idCounts.data(), idOffsets.data(), MPI_INT32_T, ids.data(), labelCount, MPI_INT32_T, 0,
               comm);
  return ids;
}

// Passes the loaders' messages for the used shares' lines to `messages` on
// rank 0, in file order, each self-loop notice a message of its own as the
// loaders give them; returns, on rank 0, where and why the input is malformed
// (empty when it is not). Collective.
std::string passLoaderMessages(const ParsedShare& share, const std::vector<ShareSummary>& summaries,
                               const InputExtent& extent, const std::string& fileName, std::string_view delimiter,
                               const evtmotif::MessageSink& messages, MPI_Comm comm, int rank, int ranks) {
  std::string notices;
  for (const uint32_t label : share.piece.selfLoops) notices += loading::selfLoopNotice(share.piece.labels.labelOf(label));
  std::string problem;
  if (static_cast<std::size_t>(rank) == extent.errorShare) {
    int64_t linesBefore = 0;
    for (std::size_t s = 0; s < extent.errorShare; ++s) linesBefore += summaries[s].lines;
    const std::size_t badLineNumber = static_cast<std::size_t>(linesBefore) + share.piece.lines + 1;
    problem = text::formatProblem(fileName, badLineNumber, delimiter, 3, share.badLine,
                                  share.piece.badLineDelimiters);
  }
  const std::vector<char> gatheredNotices = gatherOnRankZero(notices, comm, rank, ranks);
  const std::vector<char> gatheredProblem = gatherOnRankZero(problem, comm, rank, ranks);
  if (rank != 0) return {};
  messages(loading::kEventListStart);
  // Every notice ends in a line feed, and no label holds one.
  const std::string_view all(gatheredNotices.data(), gatheredNotices.size());
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t end = all.find('\n', at) + 1;
    messages(all.substr(at, end - at));
    at = end;
  }
  return std::string(gatheredProblem.begin(), gatheredProblem.end());
}

// The roots cut at time stamps into chunks: chunk c holds the roots with
// times in [cut[c], cut[c + 1]); the first and last chunks are open. Chunk c
// belongs to rank owner[c], or to every rank (NetworkShare::kEveryRank).
struct RootChunks {
  std::vector<int64_t> cut;  // [count + 1], non-decreasing from cut[1] on
  std::size_t count = 0;
  std::vector<int32_t> owner;
  bool noEvents = false;  // the network has none: every chunk but the first is empty

  bool rootsFrom(std::size_t c, int64_t time) const { return c == 0 || (!noEvents && time >= cut[c]); }
  bool rootsBelow(std::size_t c, int64_t time) const { return c + 1 == count || noEvents || time < cut[c + 1]; }
};

// Cuts the roots into `count` chunks of about equal estimated cost, `costs`
// being those of this rank's `events` in order: collective. Equal events, and
// events of equal time whatever their order, stay together.
RootChunks cutRootChunks(const std::vector<double>& costs, const std::vector<TEvent>& events, std::size_t count,
                         bool noEvents, MPI_Comm comm, int rank) {
  double myCost = 0;
  for (const double cost : costs) myCost += cost;
  double costBefore = 0;
  MPI_Exscan(&myCost, &costBefore, 1, MPI_DOUBLE, MPI_SUM, comm);
  if (rank == 0) costBefore = 0;
  double totalCost = 0;
  MPI_Allreduce(&myCost, &totalCost, 1, MPI_DOUBLE, MPI_SUM, comm);
  // Each cut is claimed by the rank whose events reach its share of the cost.
  std::vector<int64_t> cutCandidates(count + 1, INT64_MIN);
  auto target = [&](std::size_t c) { return totalCost * static_cast<double>(c) / static_cast<double>(count); };
  double reached = costBefore;
  std::size_t c = 1;
  while (c < count && target(c) < reached) ++c;
  for (std::size_t i = 0; i < costs.size() && c < count; ++i) {
    reached += costs[i];
    while (c < count && target(c) < reached) cutCandidates[c++] = events[i].time;
  }
  RootChunks chunks;
  chunks.count = count;
  chunks.noEvents = noEvents;
  chunks.cut.assign(count + 1, INT64_MIN);
  MPI_Allreduce(cutCandidates.data(), chunks.cut.data(), static_cast<int>(count + 1), MPI_INT64_T, MPI_MAX, comm);
  // Any non-decreasing cuts split the roots exactly; this one holds even when
  // rounding left a cut unclaimed (its chunk is then empty).
  for (std::size_t k = 2; k < count; ++k) chunks.cut[k] = std::max(chunks.cut[k], chunks.cut[k - 1]);
  return chunks;
}

// For each chunk, the position of its first root in the whole network's
// event list, from every rank's `events` (its share, in list order): collective.
std::vector<uint64_t> chunkStarts(const std::vector<TEvent>& events, const RootChunks& chunks, MPI_Comm comm) {
  std::vector<uint64_t> below(chunks.count, 0);
  for (std::size_t c = 1; c < chunks.count; ++c) {
    below[c] = static_cast<uint64_t>(std::partition_point(events.begin(), events.end(),
                                                          [&](const TEvent& e) { return !chunks.rootsFrom(c, e.time); }) -
                                     events.begin());
  }
  std::vector<uint64_t> starts(chunks.count, 0);
  MPI_Allreduce(below.data(), starts.data(), static_cast<int>(chunks.count), MPI_UINT64_T, MPI_SUM, comm);
  return starts;
}

// Chooses the `shared` chunks that every rank holds, the others dealt to the
// ranks in turn (chunk 0 to rank 0), from the chunks' `starts` in the whole
// list of `events` events. Shared are the chunks of fewest roots but for
// the empty ones: a chunk of few roots is a burst, whose cost the estimate
// misses most (on email-Eu-core k5 on 3 ranks, chunks of 30 roots took
// 0.2-0.6 s on 5 threads where the others took a few ms), and shared it is
// counted in parts by all the ranks.
void chooseOwners(RootChunks& chunks, const std::vector<uint64_t>& starts, uint64_t events, std::size_t shared,
                  std::size_t ranks) {
  auto rootsOf = [&](std::size_t c) { return (c + 1 < chunks.count ? starts[c + 1] : events) - starts[c]; };
  std::vector<std::size_t> candidates;
  for (std::size_t c = 1; c < chunks.count; ++c) {
    if (rootsOf(c) > 0) candidates.push_back(c);
  }
  shared = std::min(shared, candidates.size());
  std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(shared), candidates.end(),
                    [&](std::size_t a, std::size_t b) { return rootsOf(a) != rootsOf(b) ? rootsOf(a) < rootsOf(b) : a < b; });
  chunks.owner.assign(chunks.count, 0);
  // Together at most half as many roots as a rank's dealt ones, so that a
  // rank holds at most 1.5 times its share where the roots spread evenly.
  uint64_t sharedRoots = 0;
  for (std::size_t i = 0; i < shared; ++i) {
    sharedRoots += rootsOf(candidates[i]);
    if (sharedRoots > events / (2 * ranks)) break;
    chunks.owner[candidates[i]] = NetworkShare::kEveryRank;
  }
  std::size_t dealt = 0;
  for (std::size_t c = 0; c < chunks.count; ++c) {
    if (chunks.owner[c] != NetworkShare::kEveryRank) chunks.owner[c] = static_cast<int32_t>(dealt++ % ranks);
  }
}

// Sends each of this rank's `events` (in list order) to every rank whose
// chunks' graphlets reach it, and returns the events sent here, in list
// order: collective. A chunk's graphlets reach the events of its range, of the
// halo after it ((k_max - 1) x delta_t) and, for the causal rule, of delta_t
// before it.
std::vector<TEvent> exchangeReachedEvents(std::vector<TEvent> events, const RootChunks& chunks,
                                          const ShareLimits& limits, MPI_Comm comm, std::size_t ranks) {
  const int64_t step = std::max<int64_t>(0, limits.delta_t);
  const int64_t halo = saturatedMultiply(std::max<int64_t>(0, int64_t{limits.k_max} - 1), step);
  const int64_t history = limits.causal ? step : 0;
  const std::vector<int64_t>& cut = chunks.cut;
  const bool noEvents = chunks.noEvents;
  // The chunks that want an event at `time` are [fromChunk, toChunk): both
  // ends of the windows grow with the chunk, and the events come in time
  // order, so both only move forward.
  std::size_t fromChunk = 0;
  std::size_t toChunk = 0;
  std::vector<std::size_t> lastVisit(ranks, SIZE_MAX);
  auto forEachRankWanting = [&](std::size_t eventIndex, int64_t time, const auto& visit) {
    while (toChunk < chunks.count && (toChunk == 0 || noEvents || time >= saturatedAdd(cut[toChunk], -history))) {
      ++toChunk;
    }
    while (fromChunk < toChunk && fromChunk + 1 < chunks.count && !noEvents &&
           time > saturatedAdd(cut[fromChunk + 1], halo)) {
      ++fromChunk;
    }
    for (std::size_t c = fromChunk; c < toChunk; ++c) {
      if (chunks.owner[c] == NetworkShare::kEveryRank) {
        for (std::size_t owner = 0; owner < ranks; ++owner) {
          if (lastVisit[owner] != eventIndex) visit(owner);
          lastVisit[owner] = eventIndex;
        }
        return;
      }
      const auto owner = static_cast<std::size_t>(chunks.owner[c]);
      if (lastVisit[owner] == eventIndex) continue;
      lastVisit[owner] = eventIndex;
      visit(owner);
    }
  };
  std::vector<int> sendCounts(ranks, 0);
  for (std::size_t i = 0; i < events.size(); ++i) {
    forEachRankWanting(i, events[i].time, [&](std::size_t s) { ++sendCounts[s]; });
  }
  const std::vector<int> sendOffsets = distributed::displacements(sendCounts, kPassed);
  std::vector<TEvent> outgoing(static_cast<std::size_t>(sendOffsets.back()) + static_cast<std::size_t>(sendCounts.back()));
  {
    std::vector<int> fill = sendOffsets;
    fromChunk = 0;
    toChunk = 0;
    std::fill(lastVisit.begin(), lastVisit.end(), SIZE_MAX);
    for (std::size_t i = 0; i < events.size(); ++i) {
      forEachRankWanting(i, events[i].time,
                         [&](std::size_t s) { outgoing[static_cast<std::size_t>(fill[s]++)] = events[i]; });
    }
  }
  events = {};

  std::vector<int> receiveCounts(ranks, 0);
  MPI_Alltoall(sendCounts.data(), 1, MPI_INT, receiveCounts.data(), 1, MPI_INT, comm);
  const std::vector<int> receiveOffsets = distributed::displacements(receiveCounts, kPassed);
  // The shares arrive in rank order, so the events stay in list order.
  std::vector<TEvent> received(static_cast<std::size_t>(receiveOffsets.back()) +
                               static_cast<std::size_t>(receiveCounts.back()));
  MPI_Datatype eventType = MPI_DATATYPE_NULL;
  MPI_Type_contiguous(sizeof(TEvent), MPI_BYTE, &eventType);
  MPI_Type_commit(&eventType);
  MPI_Alltoallv(outgoing.data(), sendCounts.data(), sendOffsets.data(), eventType, received.data(),
                receiveCounts.data(), receiveOffsets.data(), eventType, comm);
  MPI_Type_free(&eventType);
  return received;
}

// The roots of the chunks of `owner` in `events`, the events this rank holds
// in list order; `starts` gives each chunk's first position in the whole list.
std::vector<RootRange> rootRangesOf(const std::vector<TEvent>& events, const RootChunks& chunks,
                                    const std::vector<uint64_t>& starts, int32_t owner) {
  std::vector<RootRange> roots;
  for (std::size_t c = 0; c < chunks.count; ++c) {
    if (chunks.owner[c] != owner) continue;
    const auto first = std::partition_point(events.begin(), events.end(),
                                            [&](const TEvent& e) { return !chunks.rootsFrom(c, e.time); });
    const auto end =
        std::partition_point(first, events.end(), [&](const TEvent& e) { return chunks.rootsBelow(c, e.time); });
    roots.push_back(RootRange{static_cast<std::size_t>(first - events.begin()),
                              static_cast<std::size_t>(end - events.begin()), static_cast<std::size_t>(starts[c])});
  }
  return roots;
}

// Whether every rank opened the same plain file (of the same size): one that
// is compressed cannot be cut. Collective.
bool everyRankHasTheSamePlainFile(InputFile& file, MPI_Comm comm) {
  const uint64_t size = file.readable() ? file.size() : 0;
  char magic[2] = {0, 0};
  const bool compressed = size >= 2 && file.read(0, 2, magic) && magic[0] == '\x1f' && magic[1] == '\x8b';
  const int64_t usable[2] = {file.readable() && !compressed ? 1 : 0, static_cast<int64_t>(size)};
  int64_t lowest[2] = {0, 0};
  int64_t highest[2] = {0, 0};
  MPI_Allreduce(usable, lowest, 2, MPI_INT64_T, MPI_MIN, comm);
  MPI_Allreduce(usable, highest, 2, MPI_INT64_T, MPI_MAX, comm);
  return lowest[0] != 0 && lowest[1] == highest[1];
}

// The lines that start in this rank's 1/ranks of the bytes, and whether they
// start the file; nothing when a rank could not read its part. Collective.
struct ShareText {
  std::string text;
  bool startsTheFile;
};

std::optional<ShareText> readShareText(InputFile& file, int rank, int ranks, MPI_Comm comm) {
  const auto r = static_cast<uint64_t>(rank);
  const auto P = static_cast<uint64_t>(ranks);
  const uint64_t begin = file.lineStartFrom(partBoundary(file.size(), r, P));
  const uint64_t end = file.lineStartFrom(partBoundary(file.size(), r + 1, P));
  ShareText share{std::string(static_cast<std::size_t>(end - begin), '\0'), begin == 0};
  const int readOk = share.text.empty() || file.read(begin, share.text.size(), share.text.data()) ? 1 : 0;
  int allRead = 0;
  MPI_Allreduce(&readOk, &allRead, 1, MPI_INT, MPI_MIN, comm);
  if (allRead == 0) return std::nullopt;
  return share;
}

}  // namespace

std::optional<NetworkShare> loadNetworkShares(const std::string& fileName, const std::string& delimiter,
                                              const ShareLimits& limits, const evtmotif::MessageSink& messages,
                                              MPI_Comm comm, bool directed) {
  int rank = 0;
  int ranks = 1;
  MPI_Comm_rank(comm, &rank);
  MPI_Comm_size(comm, &ranks);
  const auto P = static_cast<std::size_t>(ranks);

  InputFile file(fileName);
  if (!everyRankHasTheSamePlainFile(file, comm)) return std::nullopt;
  ParsedShare share;
  {
    const std::optional<ShareText> text = readShareText(file, rank, ranks, comm);
    if (!text) return std::nullopt;
    share = parseShare(text->text, text->startsTheFile, delimiter);
  }
  const std::vector<ShareSummary> summaries = gatherSummaries(share.piece, comm, P);
  const InputExtent extent = inputExtent(summaries);
  if (!extent.timeOrdered) return std::nullopt;
  if (static_cast<std::size_t>(rank) >= extent.usedShares) share = ParsedShare{};
  std::vector<double> costs = rootCosts(share.piece.events, share.piece.labels.size(), limits);

  NetworkShare result;
  result.partialInput = extent.errorShare < P;
  result.globalEventCount = static_cast<std::size_t>(extent.events);
  std::map<std::string, int32_t, std::less<>> nodeIds;
  std::vector<TEvent> events = std::move(share.piece.events);
  {
    const std::vector<int32_t> ids = agreeNodeIds(share.piece.labels, nodeIds, comm, rank, ranks);
    for (TEvent& event : events) {
      event.node1 = ids[static_cast<std::size_t>(event.node1)];
      event.node2 = ids[static_cast<std::size_t>(event.node2)];
    }
  }
  result.formatErrorDetail =
      passLoaderMessages(share, summaries, extent, fileName, delimiter, messages, comm, rank, ranks);
  share = ParsedShare{};

  // The chunks are dealt to the ranks in turn, so that what the estimate
  // misses (a burst costs more than it looks) spreads over them.
  RootChunks chunks =
      cutRootChunks(costs, events, P * kChunksPerRank + sharedChunkCount(P), extent.events == 0, comm, rank);
  costs = {};
  const std::vector<uint64_t> starts = chunkStarts(events, chunks, comm);
  chooseOwners(chunks, starts, extent.events, sharedChunkCount(P), P);
  // Events in list order are in time order here: the per-node lists come out
  // as loading the whole file would store them.
  const TemporalNetwork empty(directed, std::vector<evtmotif::LabelledEvent>{}, [](std::string_view) {});
  result.network =
      std::make_unique<TemporalNetwork>(empty, exchangeReachedEvents(std::move(events), chunks, limits, comm, P));
  result.roots = rootRangesOf(result.network->events, chunks, starts, rank);
  result.sharedRoots = rootRangesOf(result.network->events, chunks, starts, NetworkShare::kEveryRank);
  result.chunkOwners = chunks.owner;

  if (rank == 0) {
    messages(result.partialInput ? std::string(loading::kFormatErrorMessage)
                                 : loading::networkSummary(nodeIds.size(), result.globalEventCount));
    result.network->nodeIds = std::move(nodeIds);
  }
  return result;
}
