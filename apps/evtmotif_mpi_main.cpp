// evtmotif_mpi: evtmotif's count shared by the ranks of an MPI job, started as
// "mpirun -np P evtmotif_mpi <evtmotif's arguments and options>". Every rank
// loads the network and counts its share of the roots on its own threads;
// rank 0 alone writes the console text and the files, which are evtmotif's.
// All ranks end with the same exit status.

#include <mpi.h>

#include <cstdint>
#include <ctime>
#include <iostream>
#include <string_view>

#include "api/evtmotif.h"
#include "apps/run_driver.h"
#include "distributed/distributed_count.h"
#include "distributed/network_agreement.h"

namespace {

// MPI from the first line to the last: every return of main finalizes.
class MpiSession {
 public:
  MpiSession(int& argc, char**& argv) { MPI_Init_thread(&argc, &argv, MPI_THREAD_SERIALIZED, &provided_); }
  ~MpiSession() { MPI_Finalize(); }
  MpiSession(const MpiSession&) = delete;
  MpiSession& operator=(const MpiSession&) = delete;
  bool threadsAllowed() const { return provided_ >= MPI_THREAD_SERIALIZED; }

 private:
  int provided_ = MPI_THREAD_SINGLE;
};

// What the other ranks need to join rank 0's count: whether it starts, and its limits.
struct CountStart {
  int64_t starts = 0;
  int64_t k_max = 0;
  int64_t n_max = 0;
  int64_t delta_t = 0;
  int64_t causal = 0;
  int64_t orbits = 0;
};

void broadcast(CountStart& start) {
  MPI_Bcast(&start, sizeof start / sizeof(int64_t), MPI_INT64_T, 0, MPI_COMM_WORLD);
}

int agreedStatus(int status) {
  MPI_Bcast(&status, 1, MPI_INT, 0, MPI_COMM_WORLD);
  return status;
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::time_t start = std::time(nullptr);
  const MpiSession session(argc, argv);
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  const bool speaks = rank == 0;
  if (!session.threadsAllowed()) {
    if (speaks) std::cout << "ERROR: this MPI library does not allow MPI calls from more than one thread\n";
    return kExitUsageOrOutput;
  }

  // Every rank reads the same command line, so every rank ends here alike.
  std::ostream silent(nullptr);
  RunArguments arguments;
  if (const auto status = parseRunArguments(argc, argv, arguments, speaks ? std::cout : silent, speaks)) {
    return *status;
  }
  const evtmotif::MessageSink quiet = [](std::string_view) {};
  const auto network = evtmotif::load(arguments.input, {.delimiter = arguments.delimiter, .directed = false},
                                      speaks ? evtmotif::standardOutputSink() : quiet);
  if (!sameNetworkOnEveryRank(*network, MPI_COMM_WORLD)) {
    if (speaks) {
      std::cout << "ERROR: the processes did not all load the same network from '" << arguments.input
                << "'; every process must read the same input" << std::endl;
    }
    return kExitUsageOrOutput;
  }

  if (speaks) {
    // The other ranks wait until rank 0 has its output files open and starts counting.
    bool started = false;
    const int status = runCount(arguments, *network, start,
                                [&](const evtmotif::CountOptions& options, std::time_t progressStart) {
                                  CountStart begin{1, options.k_max, options.n_max, options.delta_t,
                                                   options.causal ? 1 : 0, options.orbits ? 1 : 0};
                                  broadcast(begin);
                                  started = true;
                                  ProgressLine progress(network->events, progressStart);
                                  return countAcrossRanks(*network, options,
                                                          [&](std::size_t first, std::size_t end) {
                                                            progress.report(first, end);
                                                            return true;
                                                          },
                                                          MPI_COMM_WORLD);
                                });
    if (!started) {
      CountStart none;
      broadcast(none);
    }
    return agreedStatus(status);
  }

  CountStart begin;
  broadcast(begin);
  if (begin.starts != 0) {
    const evtmotif::CountOptions options{.k_max = static_cast<int32_t>(begin.k_max),
                                         .n_max = static_cast<int32_t>(begin.n_max),
                                         .delta_t = begin.delta_t,
                                         .causal = begin.causal != 0,
                                         .orbits = begin.orbits != 0,
                                         .threads = arguments.threads};
    countAcrossRanks(*network, options, {}, MPI_COMM_WORLD);
  }
  return agreedStatus(0);
}
