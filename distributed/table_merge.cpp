#include "distributed/table_merge.h"
#include "distributed/message_sizes.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <queue>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "counting/engine/checked_add.h"

using evtmotif::CountResult;
using evtmotif::CountStatus;

namespace {

// A count with the flag of a sum that passed 2^64 - 1, reduced as one value.
struct CheckedCount {
  uint64_t value;
  // A full 64-bit word, so that the struct is exactly two MPI_UINT64_T without padding, as the
  // pair datatype describes it.
  uint64_t overflowed;
};

// Reduction operator for MPI_Op_create: adds `in` to `inout` element by element. MPI chooses how
// the ranks' partial results are grouped, so either side may already be a sum of several ranks.
void addCheckedCounts(void* in, void* inout, int* length, MPI_Datatype*) {
  const auto* from = static_cast<const CheckedCount*>(in);
  auto* into = static_cast<CheckedCount*>(inout);
  for (int i = 0; i < *length; ++i) {
    // A flag raised in an earlier partial sum is carried on; otherwise a later addition that fits
    // would hide it.
    bool overflowed = from[i].overflowed != 0 || into[i].overflowed != 0;
    addChecked(into[i].value, from[i].value, overflowed);
    into[i].overflowed = overflowed ? 1 : 0;
  }
}

// One node orbit count on the wire: node id and merged orbit index in one key.
struct OrbitEntry {
  // Comparing keys compares nodes first, then orbits. Node 3 with orbit 2 gives 3 x 2^32 + 2 =
  // 12884901890.
  uint64_t key;  // node << 32 | orbit
  uint64_t count;
};

constexpr const char* kPassed = "table";  // what the size errors name

// Texts laid end to end, each ended by '\n' (codes and orbit keys are digits and '_').
std::string packed(const std::vector<std::string_view>& texts) {
  std::size_t size = 0;
  for (const std::string_view text : texts) size += text.size() + 1;
  std::string out;
  out.reserve(size);
  for (const std::string_view text : texts) {
    out += text;
    out += '\n';
  }
  return out;
}

// The texts of `packedTexts`, in order; they view it.
std::vector<std::string_view> unpacked(std::string_view packedTexts) {
  std::vector<std::string_view> texts;
  for (std::size_t begin = 0; begin < packedTexts.size();) {
    const std::size_t end = packedTexts.find('\n', begin);
    texts.push_back(packedTexts.substr(begin, end - begin));
    begin = end + 1;
  }
  return texts;
}

// The union, in byte order, of lists each in byte order and without repeats.
std::vector<std::string_view> mergedInOrder(const std::vector<std::vector<std::string_view>>& lists) {
  using Head = std::pair<std::string_view, std::size_t>;  // a list's next text, and the list
  std::priority_queue<Head, std::vector<Head>, std::greater<>> heads;
  std::vector<std::size_t> next(lists.size(), 0);
  std::size_t total = 0;
  for (std::size_t l = 0; l < lists.size(); ++l) {
    total += lists[l].size();
    if (!lists[l].empty()) heads.emplace(lists[l][0], l);
  }
  std::vector<std::string_view> merged;
  merged.reserve(total);
  while (!heads.empty()) {
    const auto [text, l] = heads.top();
    heads.pop();
    if (merged.empty() || merged.back() != text) merged.push_back(text);
    if (++next[l] < lists[l].size()) heads.emplace(lists[l][next[l]], l);
  }
  return merged;
}

// The union, in byte order, of every rank's texts. Each rank merges the
// texts of one range of them, cut where rank 0's own fall into equal
// shares, from what every rank sends it of that range; the ranges, in order,
// are then gathered by all. Every rank sorting all the ranks' texts took
// 0.4 s on 15 ranks at k 8 (135,595 codes, 1.6 million in all).
std::vector<std::string> unionOverRanks(std::vector<std::string_view> texts, MPI_Comm comm, int rank, int ranks) {
  if (!std::is_sorted(texts.begin(), texts.end())) std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  const auto parts = static_cast<std::size_t>(ranks);

  // The first text of each range after the first, from rank 0's texts.
  std::string cuts;
  if (rank == 0 && !texts.empty()) {
    std::vector<std::string_view> firsts;
    for (std::size_t r = 1; r < parts; ++r) firsts.push_back(texts[texts.size() * r / parts]);
    cuts = packed(firsts);
  }
  int cutsSize = distributed::checkedInt(cuts.size(), kPassed);
  MPI_Bcast(&cutsSize, 1, MPI_INT, 0, comm);
  cuts.resize(static_cast<std::size_t>(cutsSize));
  MPI_Bcast(cuts.data(), cutsSize, MPI_CHAR, 0, comm);
  const std::vector<std::string_view> firsts = unpacked(cuts);

  // Rank r gets this rank's texts from the r-th cut on, up to the next
  // (texts past the last cut go to the last range that has one).
  const std::string mine = packed(texts);
  std::vector<int> sendSizes(parts, 0);
  std::size_t text = 0;
  std::size_t byte = 0;
  for (std::size_t r = 0; r < parts; ++r) {
    const std::size_t begin = byte;
    const bool last = r >= firsts.size();
    while (text < texts.size() && (last || texts[text] < firsts[r])) byte += texts[text++].size() + 1;
    sendSizes[r] = distributed::checkedInt(byte - begin, kPassed);
  }
  std::vector<int> receiveSizes(parts, 0);
  MPI_Alltoall(sendSizes.data(), 1, MPI_INT, receiveSizes.data(), 1, MPI_INT, comm);
  const std::vector<int> sendOffsets = distributed::displacements(sendSizes, kPassed);
  const std::vector<int> receiveOffsets = distributed::displacements(receiveSizes, kPassed);
  std::string received(static_cast<std::size_t>(receiveOffsets.back()) + static_cast<std::size_t>(receiveSizes.back()), '\0');
  MPI_Alltoallv(mine.data(), sendSizes.data(), sendOffsets.data(), MPI_CHAR, received.data(), receiveSizes.data(),
                receiveOffsets.data(), MPI_CHAR, comm);
  std::vector<std::vector<std::string_view>> lists;
  for (std::size_t r = 0; r < parts; ++r) {
    lists.push_back(unpacked(std::string_view(received).substr(static_cast<std::size_t>(receiveOffsets[r]),
                                                                static_cast<std::size_t>(receiveSizes[r]))));
  }
  const std::string range = packed(mergedInOrder(lists));

  int size = distributed::checkedInt(range.size(), kPassed);
  std::vector<int> sizes(parts, 0);
  MPI_Allgather(&size, 1, MPI_INT, sizes.data(), 1, MPI_INT, comm);
  const std::vector<int> offsets = distributed::displacements(sizes, kPassed);
  std::string all(static_cast<std::size_t>(offsets.back()) + static_cast<std::size_t>(sizes.back()), '\0');
  MPI_Allgatherv(range.data(), size, MPI_CHAR, all.data(), sizes.data(), offsets.data(), MPI_CHAR, comm);
  std::vector<std::string> merged;
  for (const std::string_view text : unpacked(all)) merged.emplace_back(text);
  return merged;
}

uint32_t positionIn(const std::vector<std::string>& sorted, std::string_view text) {
  return static_cast<uint32_t>(std::lower_bound(sorted.begin(), sorted.end(), text) - sorted.begin());
}

// The position in `sorted` of each of `texts`, which it holds: in one walk
// when they are in byte order too, as a count gives them.
std::vector<uint32_t> positionsIn(const std::vector<std::string>& sorted, const std::vector<std::string_view>& texts) {
  std::vector<uint32_t> positions;
  positions.reserve(texts.size());
  if (!std::is_sorted(texts.begin(), texts.end())) {
    for (const std::string_view text : texts) positions.push_back(positionIn(sorted, text));
    return positions;
  }
  std::size_t at = 0;
  for (const std::string_view text : texts) {
    while (at < sorted.size() && sorted[at] < text) ++at;
    positions.push_back(static_cast<uint32_t>(at));
  }
  return positions;
}

// The node orbit counts of the whole count, on rank 0: every rank sends the
// entries of each range of node ids to the rank that owns the range, each
// owner adds up its range, and rank 0 gathers the ranges in node order.
std::vector<evtmotif::NodeOrbitCount> mergeNodeOrbitCounts(const CountResult& local,
                                                           const std::vector<std::string>& orbitKeys,
                                                           MPI_Datatype entryType, MPI_Comm comm, int rank, int ranks,
                                                           bool& overflowed) {
  int64_t localMaxNode = local.nodeOrbitCounts.empty() ? 0 : local.nodeOrbitCounts.back().node;
  int64_t maxNode = 0;
  MPI_Allreduce(&localMaxNode, &maxNode, 1, MPI_INT64_T, MPI_MAX, comm);
  const auto nodeSpace = static_cast<uint64_t>(maxNode) + 1;
  auto ownerOf = [&](int32_t node) {
    return static_cast<std::size_t>(static_cast<uint64_t>(node) * static_cast<uint64_t>(ranks) / nodeSpace);
  };

  // The local orbit indices map to merged ones in the same order, so the
  // entries stay sorted by node, then orbit, and each owner's are contiguous.
  const std::vector<uint32_t> orbitMap =
      positionsIn(orbitKeys, std::vector<std::string_view>(local.orbitKeys.begin(), local.orbitKeys.end()));
  std::vector<OrbitEntry> outgoing;
  outgoing.reserve(local.nodeOrbitCounts.size());
  std::vector<int> sendSizes(static_cast<std::size_t>(ranks), 0);
  for (const evtmotif::NodeOrbitCount& entry : local.nodeOrbitCounts) {
    outgoing.push_back({static_cast<uint64_t>(entry.node) << 32 | orbitMap[entry.orbit], entry.count});
    ++sendSizes[ownerOf(entry.node)];
  }
  std::vector<int> receiveSizes(static_cast<std::size_t>(ranks), 0);
  MPI_Alltoall(sendSizes.data(), 1, MPI_INT, receiveSizes.data(), 1, MPI_INT, comm);
  const std::vector<int> sendOffsets = distributed::displacements(sendSizes, kPassed);
  const std::vector<int> receiveOffsets = distributed::displacements(receiveSizes, kPassed);
  std::vector<OrbitEntry> incoming(static_cast<std::size_t>(receiveOffsets.back()) +
                                   static_cast<std::size_t>(receiveSizes.back()));
  MPI_Alltoallv(outgoing.data(), sendSizes.data(), sendOffsets.data(), entryType, incoming.data(), receiveSizes.data(),
                receiveOffsets.data(), entryType, comm);
  outgoing = {};

  std::sort(incoming.begin(), incoming.end(), [](const OrbitEntry& a, const OrbitEntry& b) { return a.key < b.key; });
  std::vector<OrbitEntry> owned;
  for (const OrbitEntry& entry : incoming) {
    if (!owned.empty() && owned.back().key == entry.key) {
      addChecked(owned.back().count, entry.count, overflowed);
    } else {
      owned.push_back(entry);
    }
  }
  incoming = {};

  int ownedSize = distributed::checkedInt(owned.size(), kPassed);
  std::vector<int> gatherSizes(static_cast<std::size_t>(ranks), 0);
  MPI_Gather(&ownedSize, 1, MPI_INT, gatherSizes.data(), 1, MPI_INT, 0, comm);
  std::vector<OrbitEntry> gathered;
  std::vector<int> gatherOffsets(static_cast<std::size_t>(ranks), 0);
  if (rank == 0) {
    gatherOffsets = distributed::displacements(gatherSizes, kPassed);
    gathered.resize(static_cast<std::size_t>(gatherOffsets.back()) + static_cast<std::size_t>(gatherSizes.back()));
  }
  MPI_Gatherv(owned.data(), ownedSize, entryType, gathered.data(), gatherSizes.data(), gatherOffsets.data(),
              entryType, 0, comm);
  std::vector<evtmotif::NodeOrbitCount> merged;
  merged.reserve(gathered.size());
  for (const OrbitEntry& entry : gathered) {
    merged.push_back({static_cast<int32_t>(entry.key >> 32), static_cast<uint32_t>(entry.key), entry.count});
  }
  return merged;
}

// One timeline row on the wire: the bin, the code's place among the merged codes, the count.
struct TimelineEntry {
  int64_t start;
  uint64_t code;
  uint64_t count;
};

// The timeline of the whole count, on rank 0: every rank's rows, gathered and
// added up by bin and code, in bin order and the codes' byte order within a
// bin. Rank 0 holds every rank's rows at once, at most one per bin and code
// from each rank.
std::vector<evtmotif::TimelineCount> mergeTimelines(const CountResult& local, const std::vector<std::string>& codes,
                                                    MPI_Comm comm, int rank, int ranks, bool& overflowed) {
  std::vector<TimelineEntry> outgoing;
  outgoing.reserve(local.timeline.size());
  for (const evtmotif::TimelineCount& row : local.timeline) {
    outgoing.push_back({row.start, positionIn(codes, row.code), row.count});
  }
  MPI_Datatype entryType = MPI_DATATYPE_NULL;
  MPI_Type_contiguous(static_cast<int>(sizeof(TimelineEntry)), MPI_BYTE, &entryType);
  MPI_Type_commit(&entryType);
  int size = distributed::checkedInt(outgoing.size(), kPassed);
  std::vector<int> sizes(static_cast<std::size_t>(ranks), 0);
  MPI_Gather(&size, 1, MPI_INT, sizes.data(), 1, MPI_INT, 0, comm);
  std::vector<int> offsets(static_cast<std::size_t>(ranks), 0);
  std::vector<TimelineEntry> gathered;
  if (rank == 0) {
    offsets = distributed::displacements(sizes, kPassed);
    gathered.resize(static_cast<std::size_t>(offsets.back()) + static_cast<std::size_t>(sizes.back()));
  }
  MPI_Gatherv(outgoing.data(), size, entryType, gathered.data(), sizes.data(), offsets.data(), entryType, 0, comm);
  MPI_Type_free(&entryType);
  std::sort(gathered.begin(), gathered.end(), [](const TimelineEntry& a, const TimelineEntry& b) {
    return a.start != b.start ? a.start < b.start : a.code < b.code;
  });
  std::vector<evtmotif::TimelineCount> merged;
  for (std::size_t i = 0; i < gathered.size();) {
    uint64_t count = gathered[i].count;
    std::size_t next = i + 1;
    for (; next < gathered.size() && gathered[next].start == gathered[i].start && gathered[next].code == gathered[i].code;
         ++next) {
      addChecked(count, gathered[next].count, overflowed);
    }
    merged.push_back({gathered[i].start, codes[gathered[i].code], count});
    i = next;
  }
  return merged;
}

}  // namespace

CountResult mergeAcrossRanks(const CountResult& local, MPI_Comm comm) {
  int rank = 0;
  int ranks = 1;
  MPI_Comm_rank(comm, &rank);
  MPI_Comm_size(comm, &ranks);

  // A refusal or cancellation anywhere outweighs an overflow, which outweighs a complete count.
  const int localStatus = static_cast<int>(local.status);
  int agreedStatus = 0;
  MPI_Allreduce(&localStatus, &agreedStatus, 1, MPI_INT, MPI_MAX, comm);
  CountResult merged;
  merged.status = static_cast<CountStatus>(agreedStatus);

  double localSeconds[2] = {local.figures.cpuSeconds, local.figures.wallSeconds};
  double seconds[2] = {0, 0};
  MPI_Reduce(&localSeconds[0], &seconds[0], 1, MPI_DOUBLE, MPI_SUM, 0, comm);
  MPI_Reduce(&localSeconds[1], &seconds[1], 1, MPI_DOUBLE, MPI_MAX, 0, comm);
  uint64_t localWork[2] = {local.figures.statesVisited, local.figures.threads};
  uint64_t work[2] = {0, 0};
  MPI_Reduce(localWork, work, 2, MPI_UINT64_T, MPI_SUM, 0, comm);
  merged.figures = {seconds[0], seconds[1], work[0], static_cast<unsigned>(work[1])};
  if (merged.status != CountStatus::kComplete) return merged;

  MPI_Datatype pairType = MPI_DATATYPE_NULL;
  MPI_Type_contiguous(2, MPI_UINT64_T, &pairType);
  MPI_Type_commit(&pairType);
  MPI_Op checkedSum = MPI_OP_NULL;
  MPI_Op_create(&addCheckedCounts, 1, &checkedSum);

  std::vector<std::string_view> localCodes;
  localCodes.reserve(local.graphletCounts.size());
  for (const evtmotif::GraphletCount& entry : local.graphletCounts) localCodes.push_back(entry.code);
  const std::vector<std::string> codes = unionOverRanks(localCodes, comm, rank, ranks);
  std::vector<CheckedCount> codeCounts(codes.size(), CheckedCount{0, 0});
  const std::vector<uint32_t> codePositions = positionsIn(codes, localCodes);
  for (std::size_t i = 0; i < local.graphletCounts.size(); ++i) {
    codeCounts[codePositions[i]].value = local.graphletCounts[i].count;
  }
  std::vector<CheckedCount> totals(rank == 0 ? codes.size() : 0);
  MPI_Reduce(codeCounts.data(), totals.data(), distributed::checkedInt(codes.size(), kPassed), pairType, checkedSum, 0,
             comm);

  const std::vector<std::string> orbitKeys =
      unionOverRanks(std::vector<std::string_view>(local.orbitKeys.begin(), local.orbitKeys.end()), comm, rank, ranks);
  bool overflowed = false;
  std::vector<evtmotif::NodeOrbitCount> nodeOrbitCounts =
      mergeNodeOrbitCounts(local, orbitKeys, pairType, comm, rank, ranks, overflowed);
  MPI_Op_free(&checkedSum);
  MPI_Type_free(&pairType);
  std::vector<evtmotif::TimelineCount> timeline = mergeTimelines(local, codes, comm, rank, ranks, overflowed);
  for (const CheckedCount& total : totals) overflowed |= total.overflowed != 0;
  // Every rank learns of an overflow that any sum met.
  const int localOverflow = overflowed ? 1 : 0;
  int anyOverflow = 0;
  MPI_Allreduce(&localOverflow, &anyOverflow, 1, MPI_INT, MPI_MAX, comm);
  if (anyOverflow != 0) merged.status = CountStatus::kCountOverflow;

  if (rank != 0) return merged;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    merged.graphletCounts.push_back({codes[i], totals[i].value});
    addSaturating(merged.totalGraphlets, totals[i].value);
  }
  merged.orbitKeys = orbitKeys;
  merged.nodeOrbitCounts = std::move(nodeOrbitCounts);
  merged.timeline = std::move(timeline);
  return merged;
}
