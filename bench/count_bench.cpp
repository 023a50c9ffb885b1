// Counts graphlets on one network with the fast engine, once per thread count,
// and optionally with the readable one-by-one recursion, printing per row:
// events, graphlets counted, states visited, seconds, graphlets per second,
// speed-up and efficiency over the first thread count, and peak memory.
//
//   count_bench [options] <event list file> <k_max> <n_max> <delta_t>
//     --threads 1,2,4   thread counts to run (default 1)
//     --orbits          gather orbit counts too
//     --causal          causal graphlets only
//     --readable        also time the one-by-one recursion (single thread)
//     --repeat R        run each row R times and show the fastest run
//     --machine         also run one-thread counts, as many at once as the
//                       largest thread count: what the machine gives on all cores
//     --sharing blocks|steps|parts   how threads divide the count: blocks of
//                       roots, shared time steps or parts of every root's
//                       graphlets (default: the engine's choice)
//     --directed        also count the network loaded directed (directed codes),
//                       each run right after the undirected one, and print the
//                       ratio of their times
//     --label <text>    name of the case in the rows
//     --skewed <events>,<nodes>,<hubs>,<seed>   count a generated skewed network instead

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "api/evtmotif.h"
#include "bench/bench_support.h"
#include "counting/engine/graphlet_engine.h"
#include "counting/graphlet_count_from_prefix.h"
#include "network/text_parsing.h"
#include "platform/heap_growth.h"

namespace {

std::unique_ptr<TemporalNetwork> loadQuietly(const std::string& path, bool directed = false) {
  return evtmotif::load(path, {.directed = directed}, [](std::string_view) {});
}

// How a row's threads spent the count: CPU time of the whole process, and how
// long the last thread to finish counted alone.
struct ThreadFigures {
  double cpuSeconds = 0;
  double aloneSeconds = 0;
};

void printRow(const std::string& label, const std::string& variant, std::size_t events,
              uint64_t graphlets, uint64_t states, double seconds, double baseSeconds, unsigned threads,
              double peakMiB, const ThreadFigures& figures, double baseCpuSeconds) {
  const double speedUp = baseSeconds > 0 ? baseSeconds / seconds : 1.0;
  const double utilisation = seconds > 0 ? figures.cpuSeconds / (threads * seconds) : 0;
  const double cpuRatio = baseCpuSeconds > 0 ? figures.cpuSeconds / baseCpuSeconds : 1.0;
  std::printf("%-26s %-12s %9zu %16llu %12llu %9.3f %12.3g %8.2f %6.2f %9.1f %8.2f %5.2f %6.2f %7.3f\n",
              label.c_str(), variant.c_str(), events, static_cast<unsigned long long>(graphlets),
              static_cast<unsigned long long>(states), seconds, static_cast<double>(graphlets) / seconds, speedUp,
              speedUp / threads, peakMiB, figures.cpuSeconds, utilisation, cpuRatio, figures.aloneSeconds);
  std::fflush(stdout);
}

double processCpuSeconds() {
  struct timespec t {};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char* argv[]) {
  // As the programs do: the figures are theirs.
  evtmotif::growHeapsInLargeSteps();
  std::vector<unsigned> threadCounts{1};
  bool orbits = false;
  bool causal = false;
  bool readable = false;
  bool machine = false;
  bool directed = false;
  unsigned repeat = 1;
  std::string label;
  std::string skewed;
  ThreadSharing sharing = ThreadSharing::kChosen;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--threads" && i + 1 < argc) {
      threadCounts = bench::threadCounts(argv[++i]);
    } else if (argument == "--orbits") {
      orbits = true;
    } else if (argument == "--causal") {
      causal = true;
    } else if (argument == "--readable") {
      readable = true;
    } else if (argument == "--machine") {
      machine = true;
    } else if (argument == "--directed") {
      directed = true;
    } else if (argument == "--repeat" && i + 1 < argc) {
      repeat = std::max(1u, static_cast<unsigned>(text::parseInt(argv[++i])));
    } else if (argument == "--label" && i + 1 < argc) {
      label = argv[++i];
    } else if (argument == "--sharing" && i + 1 < argc) {
      const std::string name = argv[++i];
      sharing = name == "steps"   ? ThreadSharing::kTimeSteps
                : name == "parts" ? ThreadSharing::kParts
                                  : ThreadSharing::kRootBlocks;
    } else if (argument == "--skewed" && i + 1 < argc) {
      skewed = argv[++i];
    } else {
      positional.push_back(argument);
    }
  }
  if (positional.size() != (skewed.empty() ? 4u : 3u)) {
    std::fprintf(stderr, "usage: %s [options] <event list file> <k_max> <n_max> <delta_t>\n", argv[0]);
    return 1;
  }
  std::string path;
  if (!skewed.empty()) {
    std::vector<uint64_t> p;
    std::istringstream list(skewed);
    for (std::string item; std::getline(list, item, ',');) p.push_back(static_cast<uint64_t>(text::parseLongLong(item)));
    path = "/tmp/count_bench_skewed_" + skewed + ".tsv";
    bench::writeSkewedNetwork(path, p.at(0), static_cast<uint32_t>(p.at(1)), static_cast<uint32_t>(p.at(2)), p.at(3));
    positional.insert(positional.begin(), path);
    if (label.empty()) label = "skewed " + skewed;
  } else {
    path = positional[0];
    if (label.empty()) label = path.substr(path.rfind('/') + 1);
  }
  const int32_t k_max = text::parseInt(positional[1]);
  const int32_t n_max = text::parseInt(positional[2]);
  const int64_t delta_t = text::parseLongLong(positional[3]);
  label += " k" + std::to_string(k_max) + " n" + std::to_string(n_max) + " d" + std::to_string(delta_t) +
           (causal ? " c" : "") + (orbits ? " +orb" : "");

  // cpu s: CPU time of the count on all threads; util: cpu s / (threads x
  // seconds); cpu x: cpu s against the first row's; alone s: how long the
  // last thread to finish counted alone.
  std::printf("%-26s %-12s %9s %16s %12s %9s %12s %8s %6s %9s %8s %5s %6s %7s\n", "case", "variant", "events",
              "graphlets", "states", "seconds", "graphlets/s", "speedup", "eff", "peak MiB", "cpu s", "util",
              "cpu x", "alone s");
  // The first thread count is the base of the speed-up. Each run is a child
  // of its own, which reports through a file; a row shows the fastest of
  // `repeat` runs, the one least disturbed by the rest of the machine.
  const std::string forced =
      sharing == ThreadSharing::kChosen      ? ""
      : sharing == ThreadSharing::kTimeSteps ? " steps"
      : sharing == ThreadSharing::kParts     ? " parts"
                                             : " blocks";
  const evtmotif::CountOptions options{
      .k_max = k_max, .n_max = n_max, .delta_t = delta_t, .causal = causal, .orbits = orbits, .threads = 1};
  auto timedCount = [&](unsigned threads, const std::string& resultFile, bool countDirected = false) {
    ONLY_CAUSAL_EVENTS = causal;
    auto network = loadQuietly(path, countDirected);
    evtmotif::CountOptions withThreads = options;
    withThreads.threads = threads;
    const auto start = bench::now();
    const double cpuStart = processCpuSeconds();
    const evtmotif::CountResult result = countGraphlets(*network, withThreads, {}, Schedule{.sharing = sharing});
    const double seconds = bench::secondsSince(start);
    const double cpuSeconds = processCpuSeconds() - cpuStart;
    if (std::FILE* out = std::fopen(resultFile.c_str(), "w")) {
      std::fprintf(out, "%.9f %zu %llu %llu %.3f %.6f %.6f\n", seconds, network->getEventCount(),
                   static_cast<unsigned long long>(result.totalGraphlets),
                   static_cast<unsigned long long>(result.figures.statesVisited), bench::peakMiB(), cpuSeconds,
                   result.figures.lastThreadAloneSeconds);
      std::fclose(out);
    }
  };
  struct Run {
    double seconds = 0;
    std::size_t events = 0;
    unsigned long long graphlets = 0;
    unsigned long long states = 0;
    double peak = 0;
    ThreadFigures figures;
  };
  auto readRun = [](const std::string& resultFile) {
    Run run;
    if (std::FILE* in = std::fopen(resultFile.c_str(), "r")) {
      if (std::fscanf(in, "%lf %zu %llu %llu %lf %lf %lf", &run.seconds, &run.events, &run.graphlets, &run.states,
                      &run.peak, &run.figures.cpuSeconds, &run.figures.aloneSeconds) != 7) {
        run = Run{};
      }
      std::fclose(in);
    }
    return run;
  };
  const std::string resultFile = "/tmp/count_bench_seconds";
  double baseSeconds = 0;
  double baseCpuSeconds = 0;
  for (const unsigned threads : threadCounts) {
    Run best;
    Run bestDirected;
    for (unsigned r = 0; r < repeat; ++r) {
      bench::runInChild([&] { timedCount(threads, resultFile); });
      const Run run = readRun(resultFile);
      if (r == 0 || run.seconds < best.seconds) best = run;
      if (directed) {
        bench::runInChild([&] { timedCount(threads, resultFile, true); });
        const Run runDirected = readRun(resultFile);
        if (r == 0 || runDirected.seconds < bestDirected.seconds) bestDirected = runDirected;
      }
    }
    printRow(label, "engine p" + std::to_string(threads) + forced, best.events, best.graphlets, best.states,
             best.seconds, baseSeconds, threads, best.peak, best.figures, baseCpuSeconds);
    if (directed) {
      printRow(label, "directed p" + std::to_string(threads) + forced, bestDirected.events, bestDirected.graphlets,
               bestDirected.states, bestDirected.seconds, baseSeconds, threads, bestDirected.peak,
               bestDirected.figures, baseCpuSeconds);
      std::printf("directed/undirected on %u threads: %.3f\n", threads, bestDirected.seconds / best.seconds);
    }
    if (baseSeconds == 0) {
      baseSeconds = best.seconds;
      baseCpuSeconds = best.figures.cpuSeconds;
    }
  }
  if (machine) {
    // What the machine itself gives when all its cores work: one-thread
    // counts, as many at once as the largest thread count. Their efficiency
    // (the one-thread time over their mean time) bounds what threads of one
    // count can reach.
    const unsigned copies = *std::max_element(threadCounts.begin(), threadCounts.end());
    bench::runInChildren(copies, [&](unsigned copy) { timedCount(1, resultFile + "_" + std::to_string(copy)); });
    // A row of their mean time, with the largest peak of one of them.
    Run mean;
    double total = 0;
    for (unsigned copy = 0; copy < copies; ++copy) {
      const Run run = readRun(resultFile + "_" + std::to_string(copy));
      total += run.seconds;
      mean = Run{0, run.events, run.graphlets, run.states, std::max(mean.peak, run.peak),
                 ThreadFigures{mean.figures.cpuSeconds + run.figures.cpuSeconds / copies, 0}};
    }
    mean.seconds = total / copies;
    const double speedUp = baseSeconds > 0 ? baseSeconds / mean.seconds : 1.0;
    printRow(label, "p1 x" + std::to_string(copies) + " at once", mean.events, mean.graphlets, mean.states,
             mean.seconds, baseSeconds, 1, mean.peak, mean.figures, baseCpuSeconds);
    std::printf("machine: %u one-thread counts at once each take %.2fx the time of one alone (efficiency %.2f)\n",
                copies, 1.0 / speedUp, speedUp);
  }
  if (readable) {
    bench::runInChild([&] {
      ONLY_CAUSAL_EVENTS = causal;
      auto network = loadQuietly(path);
      GraphletCountTable counts;
      OrbitCountTable orbitCounts;
      const auto start = bench::now();
      for (const TEvent& event : network->getEvents()) {
        graphletCountFromPrefix(network.get(), event, {}, &counts, orbits ? &orbitCounts : nullptr,
                                n_max, k_max, delta_t);
      }
      const double seconds = bench::secondsSince(start);
      uint64_t graphlets = 0;
      for (const auto& [code, count] : counts) graphlets += static_cast<uint64_t>(count);
      printRow(label, "readable", network->getEventCount(), graphlets, graphlets, seconds, 0, 1, bench::peakMiB(),
               ThreadFigures{seconds, 0}, 0);
    });
  }
  return 0;
}
