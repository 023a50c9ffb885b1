#include "distributed/share_loader.h"
#include "distributed/message_sizes.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "network/text_parsing.h"

namespace {

// Root chunks per rank: enough that a burst the cost estimate misses is one
// small part of a rank's work, so that the ranks end together (on CollegeMsg
// k5 with 3 ranks, 8 chunks each left the count at 1.7x one process's time,
// 128 at about its time), few enough that the halos stay small.
constexpr std::size_t kChunksPerRank = 128;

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

// One rank's lines, parsed as the event-list loader parses them; node ids are
// indices into `labels` until the ranks agree on the real ones.
struct ParsedShare {
  std::vector<std::string> labels;  // in order of first appearance
  std::vector<TEvent> events;       // stored events, in file order
  std::vector<std::string> notices;  // self-loop notices, in file order
  bool formatError = false;          // the share stopped at a malformed line
  std::string malformedLine;         // that line, and the delimiters found in it
  int delimitersFound = 0;
  int64_t lines = 0;                 // lines read, the malformed one too
  bool timeOrdered = true;
};

ParsedShare parseShare(std::string_view text, std::string_view delimiter) {
  ParsedShare share;
  std::unordered_map<std::string_view, int32_t> indexOf;
  // The labels' texts live in `text`, which outlives the map.
  auto indexOfLabel = [&](std::string_view label) {
    const auto [found, added] = indexOf.emplace(label, static_cast<int32_t>(share.labels.size()));
    if (added) share.labels.emplace_back(label);
    return found->second;
  };
  while (!text.empty()) {
    const std::size_t lineEnd = text.find('\n');
    std::string_view line = text.substr(0, lineEnd);
    text.remove_prefix(lineEnd == std::string_view::npos ? text.size() : lineEnd + 1);
    ++share.lines;
    const std::string_view wholeLine = line;
    std::string_view label1;
    std::string_view label2;
    const int fields = text::cutFields(line, delimiter, label1, label2);
    if (fields != 2) {
      share.formatError = true;
      share.malformedLine = wholeLine;
      share.delimitersFound = fields;
      break;
    }
    const int64_t time = text::parseLongLong(line);
    const int32_t node1 = indexOfLabel(label1);
    const int32_t node2 = indexOfLabel(label2);
    if (node1 == node2) {
      share.notices.push_back("self loop is found. node-" + std::string(label1) + "\n");
      continue;
    }
    if (!share.events.empty() && time < share.events.back().time) share.timeOrdered = false;
    share.events.push_back(TEvent{time, node1, node2});
  }
  return share;
}

// A rough cost of each event as a root, so that the ranks' ranges take about
// equal work rather than equal numbers of events: with d the events of the
// share that may follow it (at one of its nodes, within delta_t after it), a
// root grows about d graphlets of two events and d^2 of three.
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
  const int steps = std::clamp(limits.k_max - 1, 0, 1);
  std::vector<double> costs;
  costs.reserve(events.size());
  for (const TEvent& e : events) {
    const double followers = followersAt(e.node1, e.time) + followersAt(e.node2, e.time);
    costs.push_back(std::pow(1 + followers, steps));
  }
  return costs;
}

// What every rank needs to know of every share.
struct ShareSummary {
  int64_t lines;
  int64_t formatError;
  int64_t timeOrdered;
  int64_t events;
  int64_t firstTime;
  int64_t lastTime;
};

// Bytes gathered on rank 0 from every rank, in rank order.
std::vector<char> gatherOnRankZero(const std::string& bytes, std::vector<int>& sizes, std::vector<int>& offsets,
                                   MPI_Comm comm, int rank, int ranks) {
  int size = distributed::checkedInt(bytes.size(), kPassed);
  sizes.assign(static_cast<std::size_t>(ranks), 0);
  MPI_Gather(&size, 1, MPI_INT, sizes.data(), 1, MPI_INT, 0, comm);
  std::vector<char> gathered;
  offsets.assign(static_cast<std::size_t>(ranks), 0);
  if (rank == 0) {
    offsets = distributed::displacements(sizes, kPassed);
    gathered.resize(static_cast<std::size_t>(offsets.back()) + static_cast<std::size_t>(sizes.back()));
  }
  MPI_Gatherv(bytes.data(), size, MPI_CHAR, gathered.data(), sizes.data(), offsets.data(), MPI_CHAR, 0, comm);
  return gathered;
}

// Gives every share's labels their ids, 1, 2, ... in order of first appearance
// over the shares in order: returns this rank's ids, by label index, and fills
// `nodeIds` on rank 0 with every label.
std::vector<int32_t> agreeNodeIds(const std::vector<std::string>& labels, std::map<std::string, int32_t, std::less<>>& nodeIds,
                                  MPI_Comm comm, int rank, int ranks) {
  std::string packed;
  for (const std::string& label : labels) {
    const auto length = static_cast<uint32_t>(label.size());
    packed.append(reinterpret_cast<const char*>(&length), sizeof length);
    packed += label;
  }
  std::vector<int> sizes;
  std::vector<int> offsets;
  const std::vector<char> gathered = gatherOnRankZero(packed, sizes, offsets, comm, rank, ranks);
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

}  // namespace

std::optional<NetworkShare> loadNetworkShares(const std::string& fileName, const std::string& delimiter,
                                              const ShareLimits& limits, const evtmotif::MessageSink& messages,
                                              MPI_Comm comm) {
  int rank = 0;
  int ranks = 1;
  MPI_Comm_rank(comm, &rank);
  MPI_Comm_size(comm, &ranks);
  const auto P = static_cast<std::size_t>(ranks);

  // Every rank must read the same plain file; a compressed one cannot be cut.
  InputFile file(fileName);
  uint64_t size = file.readable() ? file.size() : 0;
  char magic[2] = {0, 0};
  const bool compressed = size >= 2 && file.read(0, 2, magic) && magic[0] == '\x1f' && magic[1] == '\x8b';
  const int64_t usable[2] = {file.readable() && !compressed ? 1 : 0, static_cast<int64_t>(size)};
  int64_t lowest[2] = {0, 0};
  int64_t highest[2] = {0, 0};
  MPI_Allreduce(usable, lowest, 2, MPI_INT64_T, MPI_MIN, comm);
  MPI_Allreduce(usable, highest, 2, MPI_INT64_T, MPI_MAX, comm);
  if (lowest[0] == 0 || lowest[1] != highest[1]) return std::nullopt;

  // The lines that start in this rank's part of the bytes.
  const auto r = static_cast<uint64_t>(rank);
  const uint64_t begin = file.lineStartFrom(partBoundary(size, r, P));
  const uint64_t end = file.lineStartFrom(partBoundary(size, r + 1, P));
  std::string text(static_cast<std::size_t>(end - begin), '\0');
  const int readOk = text.empty() || file.read(begin, text.size(), text.data()) ? 1 : 0;
  int allRead = 0;
  MPI_Allreduce(&readOk, &allRead, 1, MPI_INT, MPI_MIN, comm);
  if (allRead == 0) return std::nullopt;
  ParsedShare share = parseShare(text, delimiter);
  text = {};

  const ShareSummary mine{share.lines, share.formatError ? 1 : 0, share.timeOrdered ? 1 : 0,
                          static_cast<int64_t>(share.events.size()),
                          share.events.empty() ? 0 : share.events.front().time,
                          share.events.empty() ? 0 : share.events.back().time};
  std::vector<ShareSummary> summaries(P);
  constexpr int kSummaryFields = sizeof(ShareSummary) / sizeof(int64_t);
  MPI_Allgather(&mine, kSummaryFields, MPI_INT64_T, summaries.data(), kSummaryFields, MPI_INT64_T, comm);

  // Loading stops at the first malformed line: the shares after it count for nothing.
  std::size_t errorShare = P;
  for (std::size_t s = 0; s < P; ++s) {
    if (summaries[s].formatError != 0) {
      errorShare = s;
      break;
    }
  }
  const std::size_t usedShares = std::min(P, errorShare + 1);
  bool timeOrdered = true;
  bool anyEvents = false;
  int64_t lastTime = 0;
  for (std::size_t s = 0; s < usedShares; ++s) {
    if (summaries[s].events == 0) continue;
    if (summaries[s].timeOrdered == 0 || (anyEvents && summaries[s].firstTime < lastTime)) timeOrdered = false;
    anyEvents = true;
    lastTime = summaries[s].lastTime;
  }
  if (!timeOrdered) return std::nullopt;
  if (static_cast<std::size_t>(rank) >= usedShares) share = ParsedShare{};
  std::vector<double> costs = rootCosts(share.events, share.labels.size(), limits);

  NetworkShare result;
  result.partialInput = errorShare < P;
  std::map<std::string, int32_t, std::less<>> nodeIds;
  {
    const std::vector<int32_t> ids = agreeNodeIds(share.labels, nodeIds, comm, rank, ranks);
    share.labels = {};
    for (TEvent& event : share.events) {
      event.node1 = ids[static_cast<std::size_t>(event.node1)];
      event.node2 = ids[static_cast<std::size_t>(event.node2)];
    }
  }

  // The loader's messages, in file order, on rank 0, each notice a message of
  // its own as the loader gives them; and where the input is malformed.
  {
    std::string packed;
    for (const std::string& notice : share.notices) packed += notice;
    if (share.formatError && static_cast<std::size_t>(rank) == errorShare) {
      int64_t linesBefore = 0;
      for (std::size_t s = 0; s < errorShare; ++s) linesBefore += summaries[s].lines;
      result.formatErrorDetail =
          text::formatProblem(fileName, static_cast<std::size_t>(linesBefore + share.lines), delimiter, 3,
                              share.malformedLine, share.delimitersFound);
    }
    std::vector<int> sizes;
    std::vector<int> offsets;
    const std::vector<char> notices = gatherOnRankZero(packed, sizes, offsets, comm, rank, ranks);
    const std::vector<char> detail = gatherOnRankZero(result.formatErrorDetail, sizes, offsets, comm, rank, ranks);
    if (rank == 0) {
      result.formatErrorDetail.assign(detail.begin(), detail.end());
      messages("Initializing temporal network...");
      const std::string_view all(notices.data(), notices.size());
      for (std::size_t at = 0; at < all.size();) {
        const std::size_t end = all.find('\n', at) + 1;
        messages(all.substr(at, end - at));
        at = end;
      }
    }
  }

  // Roots are cut at time stamps into chunks of about equal estimated cost,
  // so that equal events, and events of equal time whatever their order, stay
  // together; the chunks are dealt to the ranks in turn, so that what the
  // estimate misses (a burst costs more than it looks) spreads over them.
  std::vector<uint64_t> shareStart(P + 1, 0);
  for (std::size_t s = 0; s < P; ++s) {
    shareStart[s + 1] = shareStart[s] + (s < usedShares ? static_cast<uint64_t>(summaries[s].events) : 0);
  }
  const uint64_t total = shareStart[P];
  result.globalEventCount = static_cast<std::size_t>(total);
  const std::size_t chunks = P * kChunksPerRank;
  auto ownerOf = [&](std::size_t chunk) { return chunk % P; };
  double myCost = 0;
  for (const double cost : costs) myCost += cost;
  double costBefore = 0;
  MPI_Exscan(&myCost, &costBefore, 1, MPI_DOUBLE, MPI_SUM, comm);
  if (rank == 0) costBefore = 0;
  double totalCost = 0;
  MPI_Allreduce(&myCost, &totalCost, 1, MPI_DOUBLE, MPI_SUM, comm);
  std::vector<int64_t> cutCandidates(chunks + 1, INT64_MIN);
  {
    auto target = [&](std::size_t c) { return totalCost * static_cast<double>(c) / static_cast<double>(chunks); };
    double reached = costBefore;
    std::size_t c = 1;
    while (c < chunks && target(c) < reached) ++c;
    for (std::size_t i = 0; i < costs.size() && c < chunks; ++i) {
      reached += costs[i];
      while (c < chunks && target(c) < reached) cutCandidates[c++] = share.events[i].time;
    }
  }
  costs = {};
  std::vector<int64_t> cut(chunks + 1, INT64_MIN);
  MPI_Allreduce(cutCandidates.data(), cut.data(), static_cast<int>(chunks + 1), MPI_INT64_T, MPI_MAX, comm);
  // Any non-decreasing cuts split the roots exactly; this one holds even when
  // rounding left a cut unclaimed (its chunk is then empty).
  for (std::size_t c = 2; c < chunks; ++c) cut[c] = std::max(cut[c], cut[c - 1]);
  // Chunk c holds the roots with times in [cut[c], cut[c + 1]); the first and
  // last chunks are open.
  const bool noEvents = total == 0;
  auto rootsFrom = [&](std::size_t c, int64_t time) { return c == 0 || (!noEvents && time >= cut[c]); };
  auto rootsBelow = [&](std::size_t c, int64_t time) { return c + 1 == chunks || noEvents || time < cut[c + 1]; };

  // A chunk's graphlets reach the events of its range, of the halo after it
  // and, for the causal rule, of the time before it.
  const int64_t step = std::max<int64_t>(0, limits.delta_t);
  const int64_t halo = saturatedMultiply(std::max<int64_t>(0, int64_t{limits.k_max} - 1), step);
  const int64_t history = limits.causal ? step : 0;
  // The chunks that want an event at `time` are [fromChunk, toChunk): both
  // ends of the windows grow with the chunk, and the events come in time
  // order, so both only move forward.
  std::size_t fromChunk = 0;
  std::size_t toChunk = 0;
  std::vector<std::size_t> lastVisit(P, SIZE_MAX);
  auto forEachRankWanting = [&](std::size_t eventIndex, int64_t time, const auto& visit) {
    while (toChunk < chunks && (toChunk == 0 || noEvents || time >= saturatedAdd(cut[toChunk], -history))) ++toChunk;
    while (fromChunk < toChunk && fromChunk + 1 < chunks && !noEvents && time > saturatedAdd(cut[fromChunk + 1], halo)) {
      ++fromChunk;
    }
    for (std::size_t c = fromChunk; c < toChunk; ++c) {
      const std::size_t owner = ownerOf(c);
      if (lastVisit[owner] == eventIndex) continue;
      lastVisit[owner] = eventIndex;
      visit(owner);
    }
  };
  std::vector<int> sendCounts(P, 0);
  for (std::size_t i = 0; i < share.events.size(); ++i) {
    forEachRankWanting(i, share.events[i].time, [&](std::size_t s) { ++sendCounts[s]; });
  }
  std::vector<int> sendOffsets = distributed::displacements(sendCounts, kPassed);
  std::vector<TEvent> outgoing(static_cast<std::size_t>(sendOffsets.back()) + static_cast<std::size_t>(sendCounts.back()));
  {
    std::vector<int> fill = sendOffsets;
    fromChunk = 0;
    toChunk = 0;
    std::fill(lastVisit.begin(), lastVisit.end(), SIZE_MAX);
    for (std::size_t i = 0; i < share.events.size(); ++i) {
      forEachRankWanting(i, share.events[i].time,
                         [&](std::size_t s) { outgoing[static_cast<std::size_t>(fill[s]++)] = share.events[i]; });
    }
  }
  // For each chunk, the events before it: the position of its first root in the whole list.
  std::vector<uint64_t> below(chunks, 0);
  for (std::size_t c = 1; c < chunks; ++c) {
    below[c] = static_cast<uint64_t>(std::partition_point(share.events.begin(), share.events.end(),
                                                          [&](const TEvent& e) { return !rootsFrom(c, e.time); }) -
                                     share.events.begin());
  }
  share.events = {};
  std::vector<uint64_t> globalBelow(chunks, 0);
  MPI_Allreduce(below.data(), globalBelow.data(), static_cast<int>(chunks), MPI_UINT64_T, MPI_SUM, comm);

  std::vector<int> receiveCounts(P, 0);
  MPI_Alltoall(sendCounts.data(), 1, MPI_INT, receiveCounts.data(), 1, MPI_INT, comm);
  const std::vector<int> receiveOffsets = distributed::displacements(receiveCounts, kPassed);
  std::vector<TEvent> kept(static_cast<std::size_t>(receiveOffsets.back()) +
                           static_cast<std::size_t>(receiveCounts.back()));
  MPI_Datatype eventType = MPI_DATATYPE_NULL;
  MPI_Type_contiguous(sizeof(TEvent), MPI_BYTE, &eventType);
  MPI_Type_commit(&eventType);
  MPI_Alltoallv(outgoing.data(), sendCounts.data(), sendOffsets.data(), eventType, kept.data(), receiveCounts.data(),
                receiveOffsets.data(), eventType, comm);
  MPI_Type_free(&eventType);
  outgoing = {};

  // The shares arrive in rank order, so the events stay in file order, which
  // is time order: the per-node lists come out as loading the whole file
  // would store them.
  const TemporalNetwork empty(false, std::vector<evtmotif::LabelledEvent>{}, [](std::string_view) {});
  result.network = std::make_unique<TemporalNetwork>(empty, std::move(kept));
  const std::vector<TEvent>& events = result.network->events;
  for (std::size_t c = static_cast<std::size_t>(rank); c < chunks; c += P) {
    const auto first = std::partition_point(events.begin(), events.end(),
                                            [&](const TEvent& e) { return !rootsFrom(c, e.time); });
    const auto end = std::partition_point(first, events.end(), [&](const TEvent& e) { return rootsBelow(c, e.time); });
    result.roots.push_back(RootRange{static_cast<std::size_t>(first - events.begin()),
                                     static_cast<std::size_t>(end - events.begin()),
                                     static_cast<std::size_t>(globalBelow[c])});
  }
  result.chunks = chunks;

  if (rank == 0) {
    if (result.partialInput) {
      messages("ERROR: Incorrect file format\n");
    } else {
      messages("Network initialized: " + std::to_string(nodeIds.size()) + " nodes and " + std::to_string(total) +
               " events\n");
    }
    result.network->nodeIds = std::move(nodeIds);
  }
  return result;
}
