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
//     --sharing blocks|steps   how threads divide the count: blocks of roots
//                       or shared time steps (default: the engine's choice)
//     --label <text>    name of the case in the rows
//     --skewed <events>,<nodes>,<hubs>,<seed>   count a generated skewed network instead

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "api/evtmotif.h"
#include "bench/bench_support.h"
#include "counting/engine/graphlet_engine.h"
#include "counting/graphlet_count_from_prefix.h"
#include "network/text_parsing.h"

namespace {

std::unique_ptr<TemporalNetwork> loadQuietly(const std::string& path) {
  return evtmotif::load(path, {}, [](std::string_view) {});
}

void printRow(const std::string& label, const std::string& variant, std::size_t events,
              uint64_t graphlets, uint64_t states, double seconds, double baseSeconds, unsigned threads) {
  const double speedUp = baseSeconds > 0 ? baseSeconds / seconds : 1.0;
  std::printf("%-26s %-12s %9zu %16llu %12llu %9.3f %12.3g %8.2f %6.2f %9.1f\n", label.c_str(),
              variant.c_str(), events, static_cast<unsigned long long>(graphlets),
              static_cast<unsigned long long>(states), seconds,
              static_cast<double>(graphlets) / seconds, speedUp, speedUp / threads, bench::peakMiB());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
  std::vector<unsigned> threadCounts{1};
  bool orbits = false;
  bool causal = false;
  bool readable = false;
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
    } else if (argument == "--label" && i + 1 < argc) {
      label = argv[++i];
    } else if (argument == "--sharing" && i + 1 < argc) {
      const std::string name = argv[++i];
      sharing = name == "steps" ? ThreadSharing::kTimeSteps : ThreadSharing::kRootBlocks;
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

  std::printf("%-26s %-12s %9s %16s %12s %9s %12s %8s %6s %9s\n", "case", "variant", "events",
              "graphlets", "states", "seconds", "graphlets/s", "speedup", "eff", "peak MiB");
  // The first thread count is the base of the speed-up; children report through a pipe-free file.
  double baseSeconds = 0;
  for (const unsigned threads : threadCounts) {
    const std::string resultFile = "/tmp/count_bench_seconds";
    bench::runInChild([&] {
      ONLY_CAUSAL_EVENTS = causal;
      auto network = loadQuietly(path);
      const evtmotif::CountOptions options{
          .k_max = k_max, .n_max = n_max, .delta_t = delta_t, .causal = causal, .orbits = orbits, .threads = threads};
      const auto start = bench::now();
      const evtmotif::CountResult result = countGraphlets(*network, options, {}, Schedule{.sharing = sharing});
      const double seconds = bench::secondsSince(start);
      const char* forced = sharing == ThreadSharing::kChosen ? "" : sharing == ThreadSharing::kTimeSteps ? " steps" : " blocks";
      printRow(label, "engine p" + std::to_string(threads) + forced, network->getEventCount(), result.totalGraphlets,
               result.figures.statesVisited, seconds, baseSeconds, threads);
      if (std::FILE* out = std::fopen(resultFile.c_str(), "w")) {
        std::fprintf(out, "%.9f\n", seconds);
        std::fclose(out);
      }
    });
    if (baseSeconds == 0) {
      if (std::FILE* in = std::fopen(resultFile.c_str(), "r")) {
        if (std::fscanf(in, "%lf", &baseSeconds) != 1) baseSeconds = 0;
        std::fclose(in);
      }
    }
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
      printRow(label, "readable", network->getEventCount(), graphlets, graphlets, seconds, 0, 1);
    });
  }
  return 0;
}
