#pragma once

#include <mpi.h>

#include <cstddef>
#include <mutex>
#include <thread>

#include "api/evtmotif.h"

// The size of the next block of roots when `remaining` of `total` roots are
// left for `threads` threads: large blocks merge more states, and they shrink
// as the work runs out, to a floor of a share of every thread's work, so that
// the last blocks keep every thread busy.
std::size_t rootBlockSize(std::size_t remaining, std::size_t total, std::size_t threads);

// The root blocks of a count shared by the ranks of a communicator. Rank 0
// keeps the cursor: its own threads take blocks directly, the other ranks ask
// for them by message, answered by a thread of rank 0 while the count runs.
// Blocks go out in list order and shrink as the work runs out, so that no rank
// idles while another still works through a long block.
//
// Every rank calls the MPI library from one thread at a time (the engine hands
// out blocks under a lock; rank 0's main thread makes no MPI call while the
// count runs), so MPI_THREAD_SERIALIZED is enough.
class RootHandOut {
 public:
  // Collective over `comm`. `events` is the length of the network's event
  // list, `localThreads` this rank's counting threads. On rank 0 `progress`,
  // when given, is told of every block as it is handed out, to any rank, in
  // list order; when it returns false no further block is handed out.
  RootHandOut(MPI_Comm comm, std::size_t events, unsigned localThreads, evtmotif::ProgressCallback progress);
  ~RootHandOut();
  RootHandOut(const RootHandOut&) = delete;
  RootHandOut& operator=(const RootHandOut&) = delete;

  // The blocks for this rank's count.
  evtmotif::RootBlockSource source();
  // Called when this rank's count is over, whether or not it asked until no
  // block was left: the other ranks then stop asking rank 0, and rank 0 waits
  // until every rank has.
  void finish();
  // On rank 0: the progress callback stopped the hand-out.
  bool stopped() const { return stopped_; }

 private:
  bool nextBlock(std::size_t& first, std::size_t& end);  // rank 0, under mutex_
  void serve();                                          // rank 0's answering thread
  bool askRankZero(std::size_t& first, std::size_t& end);

  MPI_Comm comm_;
  int rank_ = 0;
  int ranks_ = 1;
  std::size_t events_;
  std::size_t totalThreads_ = 1;
  evtmotif::ProgressCallback progress_;
  std::mutex mutex_;
  std::size_t cursor_ = 0;
  bool stopped_ = false;
  bool exhausted_ = false;  // another rank: rank 0 said no block is left
  bool finished_ = false;
  std::thread server_;
};
