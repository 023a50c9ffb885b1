// evtmotif_mpi: evtmotif's count shared by the ranks of an MPI job, started as
// "mpirun -np P evtmotif_mpi <evtmotif's arguments and options>". An event
// list in time order is read in shares, each rank holding about 1/P of it;
// other input is loaded whole by every rank, and the roots are handed out by
// rank 0 as ranks ask for them. Each rank counts on its own threads; rank 0
// alone writes the console text and the files, which are evtmotif's. All ranks
// end with the same exit status.

#include <mpi.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <charconv>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "api/evtmotif.h"
#include "distributed/distributed_count.h"
#include "distributed/network_agreement.h"
#include "distributed/share_loader.h"
#include "network/text_parsing.h"
#include "platform/cpu_count.h"
#include "platform/heap_growth.h"
#include "run/arguments.h"
#include "run/count_run.h"
#include "run/messages.h"
#include "run/result_files.h"

namespace {

// On one machine the ranks talk over shared memory, yet Open MPI opens every
// message layer it has before it picks ob1 there, and hwloc reads the
// configuration of every PCI device in every rank, for the network cards that
// the cluster layers would use. Opening the cluster layers (cm with its fabric
// providers, UCX) takes 0.2 s for nothing, and on a virtual machine, where
// each read of a device's configuration traps, the devices take 0.045 s more
// (mpirun -np 3 of MPI_Init and MPI_Finalize alone: 0.38 s, 0.19 s with ob1
// alone, 0.15 s without the devices as well). When Open MPI's launcher says
// that every rank of the job is on this machine and the job chose no layer
// (--mca pml, or OMPI_MCA_pml), only ob1 is opened, and hwloc leaves out the
// I/O devices unless the job chose its components (HWLOC_COMPONENTS). Other
// MPIs set none of these variables.
void preferSharedMemoryOnOneMachine() {
  const char* ranks = std::getenv("OMPI_COMM_WORLD_SIZE");
  const char* localRanks = std::getenv("OMPI_COMM_WORLD_LOCAL_SIZE");
  if (ranks == nullptr || localRanks == nullptr || std::string_view(ranks) != localRanks) return;
  if (std::getenv("OMPI_MCA_pml") != nullptr) return;
  ::setenv("OMPI_MCA_pml", "ob1", 0);
  ::setenv("HWLOC_COMPONENTS", "-pci,-linuxio", 0);
}

// An Open MPI rank talks to the launcher's PMIx server over a TCP connection
// left with Nagle's algorithm on. In MPI_Finalize the rank sends two small
// messages in a row, and the second waits for the server to acknowledge the
// first, which Linux delays by 40 ms (mpirun -np 3 of MPI_Init and
// MPI_Finalize alone: 0.137 s, 0.097 s with the messages sent at once). Every
// TCP connection this process has once MPI has started is MPI's own, and none
// carries bulk data for which batching would pay.
void sendMpiMessagesAtOnce() {
  std::error_code error;
  for (std::filesystem::directory_iterator entry("/proc/self/fd", error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    int fd = -1;
    if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc()) continue;
    int protocol = 0;
    socklen_t size = sizeof protocol;
    if (::getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &size) != 0 || protocol != IPPROTO_TCP) continue;
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
}

// MPI from the first line to the last: every return of main finalizes.
// The console is flushed before that: once a rank with a non-zero status has
// left, mpirun may end the others, and text still buffered would be lost.
class MpiSession {
 public:
  MpiSession(int& argc, char**& argv) {
    preferSharedMemoryOnOneMachine();
    MPI_Init_thread(&argc, &argv, MPI_THREAD_SERIALIZED, &provided_);
    sendMpiMessagesAtOnce();
  }
  ~MpiSession() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    MPI_Finalize();
  }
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

// The other ranks wait in a collective for this one: end them all, for
// instance when this rank ran out of memory.
[[noreturn]] void abortJob(int rank, const std::exception& error) {
  std::cout << '\n' << run::rankStopped(rank, error.what()) << std::endl;
  MPI_Abort(MPI_COMM_WORLD, run::kExitUsageOrOutput);
  std::abort();
}

int agreedStatus(int status) {
  MPI_Bcast(&status, 1, MPI_INT, 0, MPI_COMM_WORLD);
  return status;
}

// A rank bound to fewer CPUs than it has threads runs them in turn (mpirun
// binds each rank to one core by default when it starts one or two): rank 0
// says so once, with the mpirun options that give each rank its CPUs.
void warnOfBoundRanks(unsigned threads, int rank) {
  const unsigned cpus = evtmotif::availableCpuCount();
  struct {
    int cpus;
    int rank;
  } mine{threads > cpus ? static_cast<int>(cpus) : INT_MAX, rank}, fewest{INT_MAX, 0};
  MPI_Reduce(&mine, &fewest, 1, MPI_2INT, MPI_MINLOC, 0, MPI_COMM_WORLD);
  if (rank == 0 && fewest.cpus != INT_MAX) {
    std::cerr << run::rankBoundToFewerCpus(fewest.rank, static_cast<unsigned>(fewest.cpus), threads) << std::endl;
  }
}

// What one rank counts on: its share of an event list in time order, or the
// whole network.
struct RankInput {
  std::optional<NetworkShare> share;
  std::unique_ptr<TemporalNetwork> whole;

  TemporalNetwork& network() { return share ? *share->network : *whole; }
  bool partial() const { return share ? share->partialInput : whole->loadReportedError(); }
};

// An event list in time order is read in shares, each rank keeping the part
// its roots need; any other input is loaded whole by every rank, and must
// give every rank the same network. Nothing, after rank 0 has said why, when
// it does not. Rank 0 reports the load.
std::optional<RankInput> loadOnEveryRank(const run::RunArguments& arguments, bool speaks) {
  std::size_t selfLoops = 0;
  const evtmotif::MessageSink messages =
      speaks ? run::loaderMessages(arguments, &selfLoops) : evtmotif::MessageSink([](std::string_view) {});
  int ranks = 1;
  MPI_Comm_size(MPI_COMM_WORLD, &ranks);
  RankInput input;
  if (ranks > 1 && arguments.input.find(',') == std::string::npos) {
    const ShareLimits limits{text::parseInt(arguments.kText), text::parseLongLong(arguments.deltaText),
                             ONLY_CAUSAL_EVENTS};
    input.share =
        loadNetworkShares(arguments.input, arguments.delimiter, limits, messages, MPI_COMM_WORLD, arguments.directed);
  }
  if (!input.share) {
    input.whole =
        evtmotif::load(arguments.input, {.delimiter = arguments.delimiter, .directed = arguments.directed}, messages);
    if (!sameNetworkOnEveryRank(*input.whole, MPI_COMM_WORLD)) {
      if (speaks) std::cout << run::differentNetworksOnRanks(arguments.input) << std::endl;
      return std::nullopt;
    }
  }
  if (speaks) {
    run::reportLoad(selfLoops, input.share ? input.share->formatErrorDetail : input.whole->formatErrorDetail(),
                    input.share ? 0 : input.whole->firstOutOfOrderLine());
  }
  return input;
}

// This rank's part of the count, with the progress line from `progressStart` when given.
evtmotif::CountResult countOnRank(RankInput& input, const evtmotif::CountOptions& options,
                                  std::optional<std::time_t> progressStart) {
  if (input.share) return countShares(*input.share, options, progressStart, MPI_COMM_WORLD);
  std::optional<ProgressLine> progress;
  if (progressStart) progress.emplace(input.network().events, *progressStart);
  evtmotif::ProgressCallback report;
  if (progress) {
    report = [&](std::size_t first, std::size_t end) {
      progress->report(first, end);
      return true;
    };
  }
  return countAcrossRanks(input.network(), options, report, MPI_COMM_WORLD);
}

// Rank 0: evtmotif's run, whose count the other ranks join once its output
// files are reserved; returns the exit status.
int leadRun(const run::RunArguments& arguments, RankInput& input, std::time_t start) {
  bool started = false;
  const int status = run::runCount(
      arguments, input.network(), input.partial(), start,
      [&](const evtmotif::CountOptions& options, std::optional<std::time_t> progressStart) {
        CountStart begin{1, options.k_max, options.n_max, options.delta_t, options.causal ? 1 : 0,
                         options.orbits ? 1 : 0};
        broadcast(begin);
        started = true;
        try {
          return countOnRank(input, options, progressStart);
        } catch (const std::exception& error) {
          abortJob(0, error);
        }
      });
  if (!started) {
    CountStart none;
    broadcast(none);
  }
  return status;
}

// Every other rank: its part of rank 0's count, if rank 0 starts one.
void followRun(const run::RunArguments& arguments, RankInput& input) {
  CountStart begin;
  broadcast(begin);
  if (begin.starts == 0) return;
  const evtmotif::CountOptions options{.k_max = static_cast<int32_t>(begin.k_max),
                                       .n_max = static_cast<int32_t>(begin.n_max),
                                       .delta_t = begin.delta_t,
                                       .causal = begin.causal != 0,
                                       .orbits = begin.orbits != 0,
                                       .threads = arguments.threads,
                                       // Every rank has read the same -w.
                                       .binWidth = arguments.binWidth};
  countOnRank(input, options, std::nullopt);
}

// The whole run on one rank; returns the exit status, the same on every rank.
int runOnRank(int argc, char* argv[], std::time_t start, int rank) {
  const bool speaks = rank == 0;
  // Every rank sees the same command line, so all end here together.
  if (run::onlyArgumentAsksForVersion(argc, argv)) {
    if (speaks) run::printVersion("evtmotif_mpi");
    return run::kExitClean;
  }
  // Every rank reads the same command line; rank 0's answer holds for all, since
  // only rank 0 reads the list files whose presence the check looks at.
  std::ostream silent(nullptr);
  run::RunArguments arguments;
  const std::optional<int> parsed = run::parseRunArguments(argc, argv, arguments, speaks ? std::cout : silent, speaks);
  constexpr int kGoesOn = -1;
  if (const int status = agreedStatus(parsed ? *parsed : kGoesOn); status != kGoesOn) return status;
  // Every rank has read the same -e.
  if (arguments.estimateFraction) {
    if (speaks) std::cout << run::errorLine(run::kMpiWithoutEstimates) << std::endl;
    return run::kExitUsageOrOutput;
  }
  warnOfBoundRanks(arguments.threads, rank);

  std::optional<RankInput> input = loadOnEveryRank(arguments, speaks);
  if (!input) return run::kExitUsageOrOutput;
  if (speaks) return agreedStatus(leadRun(arguments, *input, start));
  followRun(arguments, *input);
  return agreedStatus(0);
}

}  // namespace

int main(int argc, char* argv[]) {
  run::ignoreBrokenPipe();
  evtmotif::growHeapsInLargeSteps();
  run::removeResultsOnSignals(argv[0]);
  const std::time_t start = std::time(nullptr);
  const MpiSession session(argc, argv);
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  // Every rank receives the signal that mpirun passes on; rank 0 says so.
  run::removeResultsOnSignals(argv[0], rank == 0);
  if (!session.threadsAllowed()) {
    if (rank == 0) std::cout << run::kMpiWithoutThreads << '\n';
    return run::kExitUsageOrOutput;
  }
  try {
    return runOnRank(argc, argv, start, rank);
  } catch (const std::exception& error) {
    abortJob(rank, error);
  }
}
