// The count shared by the ranks of an MPI job against one process, on the
// same machine. Run under mpirun; each rank loads the network and counts its
// share on --threads threads:
//
//   mpirun -np P build/bench/mpi_count_bench [--threads T] [--repeat R] [--single | --whole] <file> <k> <n> <delta_t>
//
// As evtmotif_mpi, an event list in time order is read in shares (each rank
// counting its own time range) and other input loaded whole on every rank
// (roots handed out by rank 0); --whole loads every input whole. --single
// counts in one process with evtmotif::count (the baseline; run it with
// -np 1). Rank 0 prints one row: the case, the mode, ranks x threads, events,
// graphlets, the load and count seconds (the best of R counts after a
// warm-up), graphlets per second and the peak memory of the largest rank.

#include <mpi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/evtmotif.h"
#include "bench/bench_support.h"
#include "distributed/distributed_count.h"
#include "distributed/share_loader.h"
#include "network/text_parsing.h"
#include "platform/heap_growth.h"

int main(int argc, char* argv[]) {
  // As the programs do: the figures are theirs.
  evtmotif::growHeapsInLargeSteps();
  int provided = 0;
  MPI_Init_thread(&argc, &argv, MPI_THREAD_SERIALIZED, &provided);
  int rank = 0;
  int ranks = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &ranks);

  unsigned threads = 0;
  int repeat = 3;
  bool single = false;
  bool whole = false;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--threads" && i + 1 < argc) {
      threads = static_cast<unsigned>(std::atoi(argv[++i]));
    } else if (argument == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (argument == "--single") {
      single = true;
    } else if (argument == "--whole") {
      whole = true;
    } else {
      positional.emplace_back(argument);
    }
  }
  if (positional.size() != 4 || provided < MPI_THREAD_SERIALIZED) {
    if (rank == 0) {
      std::fprintf(stderr, "usage: mpirun -np P %s [--threads T] [--repeat R] [--single | --whole] <file> <k> <n> <delta_t>\n",
                   argv[0]);
    }
    MPI_Finalize();
    return 1;
  }
  const evtmotif::CountOptions options{.k_max = text::parseInt(positional[1]),
                                       .n_max = text::parseInt(positional[2]),
                                       .delta_t = text::parseLongLong(positional[3]),
                                       .threads = threads};

  const double loadStart = MPI_Wtime();
  const evtmotif::MessageSink quiet = [](std::string_view) {};
  std::optional<NetworkShare> share;
  if (!single && !whole && ranks > 1) {
    share = loadNetworkShares(positional[0], "\t", {options.k_max, options.delta_t, false}, quiet, MPI_COMM_WORLD);
  }
  std::unique_ptr<TemporalNetwork> loaded;
  if (!share) loaded = evtmotif::load(positional[0], {}, quiet);
  const TemporalNetwork& network = share ? *share->network : *loaded;
  const std::size_t eventCount = share ? share->globalEventCount : network.events.size();
  MPI_Barrier(MPI_COMM_WORLD);
  const double loadSeconds = MPI_Wtime() - loadStart;
  const char* mode = single ? "single" : share ? "shares" : "whole ";

  auto countOnce = [&] {
    if (single) return evtmotif::count(network, options);
    if (share) return countShares(*share, options, std::nullopt, MPI_COMM_WORLD);
    return countAcrossRanks(network, options, {}, MPI_COMM_WORLD);
  };
  evtmotif::CountResult result = countOnce();  // warm-up
  double best = 1e300;
  for (int r = 0; r < repeat; ++r) {
    MPI_Barrier(MPI_COMM_WORLD);
    const double start = MPI_Wtime();
    result = countOnce();
    MPI_Barrier(MPI_COMM_WORLD);
    best = std::min(best, MPI_Wtime() - start);
  }
  const double localPeak = bench::peakMiB();
  double largestPeak = 0;
  MPI_Reduce(&localPeak, &largestPeak, 1, MPI_DOUBLE, MPI_MAX, 0, MPI_COMM_WORLD);
  if (rank == 0) {
    const unsigned threadsPerRank = threads == 0 ? evtmotif::availableCpuCount() : threads;
    std::printf("%-28s k%d n%d d%lld  %s %2d x %2u  events %9zu  graphlets %12llu  load %6.2f s  count %7.3f s  "
                "%8.2f M graphlets/s  peak/rank %7.1f MiB\n",
                positional[0].substr(positional[0].find_last_of('/') + 1).c_str(), options.k_max, options.n_max,
                static_cast<long long>(options.delta_t), mode, ranks, threadsPerRank, eventCount, static_cast<unsigned long long>(result.totalGraphlets), loadSeconds, best,
                static_cast<double>(result.totalGraphlets) / best / 1e6, largestPeak);
  }
  MPI_Finalize();
  return 0;
}
