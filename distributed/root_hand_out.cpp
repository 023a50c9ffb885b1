#include "distributed/root_hand_out.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace {

constexpr int kRequestTag = 7101;
constexpr int kReplyTag = 7102;
constexpr int kAskForBlock = 1;
constexpr int kNoMoreAsking = 2;

constexpr std::size_t kBlocksPerThread = 32;

}  // namespace

std::size_t rootBlockSize(std::size_t remaining, std::size_t total, std::size_t threads) {
  const std::size_t smallest = std::max<std::size_t>(1, total / (std::max<std::size_t>(1, threads) * kBlocksPerThread));
  return std::max(smallest, remaining / (4 * std::max<std::size_t>(1, threads)));
}

RootHandOut::RootHandOut(MPI_Comm comm, std::size_t events, unsigned localThreads,
                         evtmotif::ProgressCallback progress)
    : comm_(comm), events_(events), progress_(std::move(progress)) {
  MPI_Comm_rank(comm_, &rank_);
  MPI_Comm_size(comm_, &ranks_);
  uint64_t threads = std::max(1u, localThreads);
  uint64_t total = 0;
  MPI_Allreduce(&threads, &total, 1, MPI_UINT64_T, MPI_SUM, comm_);
  totalThreads_ = static_cast<std::size_t>(total);
  if (rank_ == 0 && ranks_ > 1) server_ = std::thread([this] { serve(); });
}

RootHandOut::~RootHandOut() { finish(); }

evtmotif::RootBlockSource RootHandOut::source() {
  if (rank_ == 0) {
    return [this](std::size_t& first, std::size_t& end) {
      const std::lock_guard<std::mutex> lock(mutex_);
      return nextBlock(first, end);
    };
  }
  return [this](std::size_t& first, std::size_t& end) { return askRankZero(first, end); };
}

bool RootHandOut::nextBlock(std::size_t& first, std::size_t& end) {
  if (stopped_ || cursor_ >= events_) return false;
  const std::size_t size = rootBlockSize(events_ - cursor_, events_, totalThreads_);
  first = cursor_;
  end = std::min(events_, cursor_ + size);
  cursor_ = end;
  if (progress_ && !progress_(first, end)) {
    stopped_ = true;
    return false;
  }
  return true;
}

bool RootHandOut::askRankZero(std::size_t& first, std::size_t& end) {
  if (exhausted_) return false;
  int request = kAskForBlock;
  MPI_Send(&request, 1, MPI_INT, 0, kRequestTag, comm_);
  uint64_t block[2] = {0, 0};
  MPI_Recv(block, 2, MPI_UINT64_T, 0, kReplyTag, comm_, MPI_STATUS_IGNORE);
  if (block[0] >= block[1]) {
    exhausted_ = true;
    return false;
  }
  first = static_cast<std::size_t>(block[0]);
  end = static_cast<std::size_t>(block[1]);
  return true;
}

void RootHandOut::serve() {
  int asking = ranks_ - 1;
  while (asking > 0) {
    int request = 0;
    MPI_Request pending;
    MPI_Irecv(&request, 1, MPI_INT, MPI_ANY_SOURCE, kRequestTag, comm_, &pending);
    // Poll with short sleeps: a blocking receive would spin on a core that
    // rank 0's own counting threads need.
    int arrived = 0;
    MPI_Status status;
    for (;;) {
      MPI_Test(&pending, &arrived, &status);
      if (arrived != 0) break;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    if (request == kNoMoreAsking) {
      --asking;
      continue;
    }
    std::size_t first = 0;
    std::size_t end = 0;
    bool found = false;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      found = nextBlock(first, end);
    }
    if (!found) --asking;  // that rank asks no more
    uint64_t block[2] = {found ? uint64_t{first} : 0, found ? uint64_t{end} : 0};
    MPI_Send(block, 2, MPI_UINT64_T, status.MPI_SOURCE, kReplyTag, comm_);
  }
}

void RootHandOut::finish() {
  if (finished_) return;
  finished_ = true;
  if (rank_ != 0) {
    if (!exhausted_) {
      int request = kNoMoreAsking;
      MPI_Send(&request, 1, MPI_INT, 0, kRequestTag, comm_);
    }
  } else if (server_.joinable()) {
    server_.join();
  }
}
