#include "distributed/distributed_count.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "distributed/root_hand_out.h"
#include "distributed/table_merge.h"

evtmotif::CountResult countAcrossRanks(const TemporalNetwork& network, const evtmotif::CountOptions& options,
                                       const evtmotif::ProgressCallback& progress, MPI_Comm comm) {
  evtmotif::CountOptions resolved = options;
  if (resolved.threads == 0) resolved.threads = evtmotif::availableCpuCount();
  evtmotif::CountResult local;
  {
    RootHandOut handOut(comm, network.events.size(), resolved.threads, progress);
    local = evtmotif::countRootBlocks(network, resolved, handOut.source());
    handOut.finish();
    if (handOut.stopped()) local.status = evtmotif::CountStatus::kCancelled;
  }
  return mergeAcrossRanks(local, comm);
}

namespace {

constexpr int kTimesTag = 7201;
constexpr std::size_t kTimesPerMessage = std::size_t{1} << 20;

// Rank 0 shows the progress of the other ranks' roots in rank order; each
// sends the times of its roots in pieces, so that rank 0 never holds them all.
void showOtherRanksRoots(const NetworkShare& share, ProgressLine* progress, std::vector<int64_t>& times,
                         std::size_t& timesStart, MPI_Comm comm, int rank, int ranks) {
  if (rank != 0) {
    const std::vector<TEvent>& events = share.network->events;
    uint64_t range[2] = {share.globalFirstRoot, share.endRoot - share.firstRoot};
    MPI_Send(range, 2, MPI_UINT64_T, 0, kTimesTag, comm);
    std::vector<int64_t> piece;
    for (std::size_t at = share.firstRoot; at < share.endRoot; at += kTimesPerMessage) {
      const std::size_t end = std::min(share.endRoot, at + kTimesPerMessage);
      piece.clear();
      for (std::size_t i = at; i < end; ++i) piece.push_back(events[i].time);
      MPI_Send(piece.data(), static_cast<int>(piece.size()), MPI_INT64_T, 0, kTimesTag, comm);
    }
    return;
  }
  for (int source = 1; source < ranks; ++source) {
    uint64_t range[2] = {0, 0};
    MPI_Recv(range, 2, MPI_UINT64_T, source, kTimesTag, comm, MPI_STATUS_IGNORE);
    for (uint64_t done = 0; done < range[1];) {
      const auto count = static_cast<std::size_t>(std::min<uint64_t>(kTimesPerMessage, range[1] - done));
      times.resize(count);
      MPI_Recv(times.data(), static_cast<int>(count), MPI_INT64_T, source, kTimesTag, comm, MPI_STATUS_IGNORE);
      timesStart = static_cast<std::size_t>(range[0] + done);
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

  // Rank 0's roots come first in the list, so its positions are the whole list's.
  const std::vector<TEvent>& events = share.network->events;
  std::vector<int64_t> times;
  std::size_t timesStart = 0;
  std::optional<ProgressLine> progress;
  if (rank == 0 && progressStart) {
    progress.emplace(
        share.globalEventCount,
        [&](std::size_t i) { return i < share.endRoot ? events[i].time : times[i - timesStart]; }, *progressStart);
  }

  const std::size_t roots = share.endRoot - share.firstRoot;
  std::size_t next = share.firstRoot;
  evtmotif::CountResult local =
      evtmotif::countRootBlocks(*share.network, resolved, [&](std::size_t& first, std::size_t& end) {
        if (next >= share.endRoot) return false;
        const std::size_t size = rootBlockSize(share.endRoot - next, roots, resolved.threads);
        first = next;
        end = std::min(share.endRoot, next + size);
        next = end;
        if (progress) progress->report(first, end);
        return true;
      });
  showOtherRanksRoots(share, progress ? &*progress : nullptr, times, timesStart, comm, rank, ranks);
  progress.reset();
  return mergeAcrossRanks(local, comm);
}
