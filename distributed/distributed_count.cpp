#include "distributed/distributed_count.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <thread>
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
                     std::size_t& timesStart, MPI_Comm comm, int rank) {
  const std::vector<TEvent>& events = share.network->events;
  std::vector<int64_t> piece;
  std::size_t ownChunk = rank == 0 ? 1 : 0;  // the next of this rank's chunks
  std::size_t sharedChunk = 0;
  for (std::size_t chunk = 1; chunk < share.chunkOwners.size(); ++chunk) {
    // Rank 0 holds the shared chunks, whoever counted them.
    const bool shared = share.chunkOwners[chunk] == NetworkShare::kEveryRank;
    const int owner = shared ? 0 : share.chunkOwners[chunk];
    if (rank != 0 && rank != owner) continue;
    if (rank == owner) {
      const RootRange& range = shared ? share.sharedRoots[sharedChunk++] : share.roots[ownChunk++];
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

constexpr int kClaimTag = 7202;
constexpr uint64_t kWantsChunks = 1;
constexpr uint64_t kStopsAsking = 2;  // a count that ended early asks no more

// How long rank 0's answering thread sleeps between looks for a request: a
// short wait for a rank that asks, next to nothing taken from the counting threads.
constexpr auto kClaimPollInterval = std::chrono::microseconds(200);

// A piece of the shared chunks: chunks [first, end) of them, the part `part`
// of as many as there are ranks of their graphlets; first == end when none is left.
struct SharedWork {
  uint64_t first = 0;
  uint64_t end = 0;
  uint64_t part = 0;
};

// The shared chunks, handed out by rank 0 in list order: runs of chunks, each
// 1/ranks of those left, every run in as many parts of its graphlets as there
// are ranks, so that what the estimate missed in a run (a burst whose roots
// alone take seconds) is counted by all the ranks at once. (Runs of
// 1/(8 x ranks) of those left took CollegeMsg k5 on 3 x 5 and 5 x 3 threads
// 0.50 s against 0.46 and 0.43 s, email-Eu-core k5 0.43-0.54 s against
// 0.32-0.33 s: each run is a round of the count on all of a rank's threads.)
class SharedChunks {
 public:
  SharedChunks(std::size_t count, int ranks)
      : nextPart_(static_cast<std::size_t>(ranks)), count_(count), ranks_(static_cast<std::size_t>(ranks)) {}

  SharedWork take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (nextPart_ == ranks_) {
      const std::size_t left = count_ - runEnd_;
      if (left == 0) return {runEnd_, runEnd_, 0};
      runFirst_ = runEnd_;
      runEnd_ += std::max<std::size_t>(1, left / ranks_);
      nextPart_ = 0;
    }
    return {runFirst_, runEnd_, nextPart_++};
  }

 private:
  std::mutex mutex_;
  std::size_t runFirst_ = 0;
  std::size_t runEnd_ = 0;
  std::size_t nextPart_;
  const std::size_t count_;
  const std::size_t ranks_;
};

// On rank 0, beside its own count: answers the other ranks' requests for
// shared chunks until each has been told that none is left or has stopped
// asking. The only thread of rank 0 that calls MPI meanwhile.
void answerRequests(SharedChunks& chunks, int ranks, MPI_Comm comm, const std::stop_token& stop) {
  for (int finished = 0; finished < ranks - 1;) {
    uint64_t request = 0;
    MPI_Request pending = MPI_REQUEST_NULL;
    MPI_Irecv(&request, 1, MPI_UINT64_T, MPI_ANY_SOURCE, kClaimTag, comm, &pending);
    MPI_Status status;
    for (int arrived = 0;;) {
      MPI_Test(&pending, &arrived, &status);
      if (arrived != 0) break;
      if (stop.stop_requested()) {
        MPI_Cancel(&pending);
        MPI_Wait(&pending, MPI_STATUS_IGNORE);
        return;
      }
      std::this_thread::sleep_for(kClaimPollInterval);
    }
    if (request == kStopsAsking) {
      ++finished;
      continue;
    }
    const SharedWork work = chunks.take();
    const uint64_t answer[3] = {work.first, work.end, work.part};
    MPI_Send(answer, 3, MPI_UINT64_T, status.MPI_SOURCE, kClaimTag, comm);
    if (work.first == work.end) ++finished;
  }
}

// The roots of a piece of the shared chunks, for the count.
evtmotif::RootRangeWork countWorkOf(const NetworkShare& share, const SharedWork& work, int ranks) {
  evtmotif::RootRangeWork count{.ranges = {}, .part = static_cast<uint32_t>(work.part), .parts = static_cast<uint32_t>(ranks)};
  for (uint64_t chunk = work.first; chunk < work.end; ++chunk) {
    const RootRange& roots = share.sharedRoots[chunk];
    if (!count.ranges.empty() && count.ranges.back().second == roots.first) {
      count.ranges.back().second = roots.end;
    } else {
      count.ranges.emplace_back(roots.first, roots.end);
    }
  }
  return count;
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
  // Once a rank has counted its own chunks, it takes shared ones, through rank 0.
  evtmotif::CountResult local;
  if (share.sharedRoots.empty()) {
    local = evtmotif::countRootRanges(*share.network, resolved, ranges, report);
  } else if (rank == 0) {
    SharedChunks chunks(share.sharedRoots.size(), ranks);
    // Should the count throw, the thread stops answering as it is joined.
    std::jthread answering([&](const std::stop_token& stop) { answerRequests(chunks, ranks, comm, stop); });
    local = evtmotif::countRootRanges(*share.network, resolved, ranges, report,
                                      [&] { return countWorkOf(share, chunks.take(), ranks); });
    answering.join();
  } else {
    bool noneLeft = false;
    local = evtmotif::countRootRanges(*share.network, resolved, ranges, report, [&] {
      const uint64_t request = kWantsChunks;
      MPI_Send(&request, 1, MPI_UINT64_T, 0, kClaimTag, comm);
      uint64_t answer[3] = {0, 0, 0};
      MPI_Recv(answer, 3, MPI_UINT64_T, 0, kClaimTag, comm, MPI_STATUS_IGNORE);
      noneLeft = answer[0] == answer[1];
      return countWorkOf(share, {answer[0], answer[1], answer[2]}, ranks);
    });
    if (!noneLeft) {
      const uint64_t request = kStopsAsking;
      MPI_Send(&request, 1, MPI_UINT64_T, 0, kClaimTag, comm);
    }
  }
  showLaterChunks(share, progress ? &*progress : nullptr, times, timesStart, comm, rank);
  progress.reset();
  return mergeAcrossRanks(local, comm);
}
