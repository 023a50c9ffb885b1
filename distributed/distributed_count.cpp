#include "distributed/distributed_count.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "distributed/table_merge.h"

evtmotif::CountResult countAcrossRanks(const TemporalNetwork& network, const evtmotif::CountOptions& options,
                                       const evtmotif::ProgressCallback& progress, MPI_Comm comm) {
  evtmotif::CountOptions resolved = options;
  if (resolved.threads == 0) resolved.threads = evtmotif::availableCpuCount();
  int rank = 0;
  int ranks = 1;
  MPI_Comm_rank(comm, &rank);
  MPI_Comm_size(comm, &ranks);
  // Every rank visits every root and keeps its part of the graphlets: no
  // rank waits for another while they count, and no merge of states is lost.
  const evtmotif::CountResult local = evtmotif::countPart(network, resolved, static_cast<uint32_t>(rank),
                                                          static_cast<uint32_t>(ranks), rank == 0 ? progress : evtmotif::ProgressCallback{});
  return mergeAcrossRanks(local, comm);
}

namespace {

constexpr int kTimesTag = 7201;
constexpr std::size_t kTimesPerMessage = std::size_t{1} << 20;

// Rank 0 shows the progress of the roots of every chunk after its first, in
// list order: the owner of each chunk sends the times of its roots in pieces,
// so that rank 0 never holds them all.
void showLaterChunks(const NetworkShare& share, ProgressLine* progress, std::vector<int64_t>& times,
                     std::size_t& timesStart, MPI_Comm comm, int rank, int ranks) {
  const std::vector<TEvent>& events = share.network->events;
  const auto P = static_cast<std::size_t>(ranks);
  std::vector<int64_t> piece;
  for (std::size_t chunk = 1; chunk < share.chunks; ++chunk) {
    const auto owner = static_cast<int>(chunk % P);
    if (rank != 0 && rank != owner) continue;
    if (rank == owner) {
      const RootRange& range = share.roots[chunk / P];
      uint64_t header[2] = {range.globalFirst, range.end - range.first};
      if (rank != 0) MPI_Send(header, 2, MPI_UINT64_T, 0, kTimesTag, comm);
      for (std::size_t at = range.first; at < range.end; at += kTimesPerMessage) {
        const std::size_t end = std::min(range.end, at + kTimesPerMessage);
        piece.clear();
        for (std::size_t i = at; i < end; ++i) piece.push_back(events[i].time);
        if (rank != 0) {
          MPI_Send(piece.data(), static_cast<int>(piece.size()), MPI_INT64_T, 0, kTimesTag, comm);
        } else if (progress != nullptr) {
          times = piece;
          timesStart = range.globalFirst + (at - range.first);
          progress->report(timesStart, timesStart + times.size());
        }
      }
      continue;
    }
    uint64_t header[2] = {0, 0};
    MPI_Recv(header, 2, MPI_UINT64_T, owner, kTimesTag, comm, MPI_STATUS_IGNORE);
    for (uint64_t done = 0; done < header[1];) {
      const auto count = static_cast<std::size_t>(std::min<uint64_t>(kTimesPerMessage, header[1] - done));
      times.resize(count);
      MPI_Recv(times.data(), static_cast<int>(count), MPI_INT64_T, owner, kTimesTag, comm, MPI_STATUS_IGNORE);
      timesStart = static_cast<std::size_t>(header[0] + done);
      if (progress != nullptr) progress->report(timesStart, timesStart + count);
      done += count;
    }
  }
}

}  // namespace

evtmotif::CountResult countShares(const NetworkShare& share, const evtmotif::CountOptions& options,
                                  std::optional<std::time_t> progressStart, MPI_Comm comm) {
  int rank = 0;
  int ranks = 1;
  MPI_Comm_rank(comm, &rank);
  MPI_Comm_size(comm, &ranks);
  evtmotif::CountOptions resolved = options;
  if (resolved.threads == 0) resolved.threads = evtmotif::availableCpuCount();

  // Rank 0's first chunk starts the list, so its positions are the whole
  // list's: its progress is shown as it is counted, the rest's afterwards.
  const std::vector<TEvent>& events = share.network->events;
  const std::size_t firstChunkEnd = share.roots.empty() ? 0 : share.roots.front().end;
  std::vector<int64_t> times;
  std::size_t timesStart = 0;
  std::optional<ProgressLine> progress;
  if (rank == 0 && progressStart) {
    progress.emplace(
        share.globalEventCount,
        [&](std::size_t i) { return i < firstChunkEnd ? events[i].time : times[i - timesStart]; }, *progressStart);
  }

  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  for (const RootRange& range : share.roots) ranges.emplace_back(range.first, range.end);
  evtmotif::ProgressCallback report;
  if (progress) {
    report = [&](std::size_t first, std::size_t end) {
      if (first < firstChunkEnd) progress->report(first, std::min(end, firstChunkEnd));
      return true;
    };
  }
  const evtmotif::CountResult local = evtmotif::countRootRanges(*share.network, resolved, ranges, report);
  showLaterChunks(share, progress ? &*progress : nullptr, times, timesStart, comm, rank, ranks);
  progress.reset();
  return mergeAcrossRanks(local, comm);
}
