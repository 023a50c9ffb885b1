// Counts against randomized reference networks: what one randomized network
// costs to build beside its count, and the whole run for several thread and
// concurrency settings, printing per row the seconds, CPU over wall time, its
// ratio to the threads, and peak memory.
//
//   significance_bench [options] <event list file> <k_max> <n_max> <delta_t>
//     --randomizations <R>     per model (default 100)
//     --model times|links|both (default both)
//     --threads 15             thread counts to run (default: every CPU)
//     --concurrent 0,4,8       counts at once (default 0: the library's choice)

#include <cstdio>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "api/evtmotif.h"
#include "bench/bench_support.h"
#include "network/text_parsing.h"
#include "significance/significance.h"

namespace {

// Times significance testing at two levels. The network is loaded once and counted directly for a
// baseline; then, for each chosen model, the steps of a single randomization are timed one by one
// in this process. Last, the complete significance run is repeated for each combination of model,
// thread count and concurrency, each in a forked child that inherits the loaded network, so its
// wall time holds no loading. The comma-separated options that set these combinations are split
// here, "0,4,8" becoming 0, 4 and 8 in that order.
std::vector<unsigned> numberList(const std::string& text) {
  std::vector<unsigned> numbers;
  std::istringstream list(text);
  for (std::string item; std::getline(list, item, ',');) numbers.push_back(static_cast<unsigned>(text::parseInt(item)));
  return numbers;
}

// CPU time is summed over the threads of the process, so a difference of two readings can exceed
// the wall time between them; that is what makes cpu/wall a measure of how many threads were busy.
double cpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Mean seconds of the steps of one randomization, over `rounds` of them.
void printBuildRows(const TemporalNetwork& network, const evtmotif::CountOptions& options,
                    evtmotif::ReferenceModel model, unsigned rounds) {
  // Built once, outside the timed steps, because it depends on the data network alone; the draw
  // figure therefore leaves out its cost.
  const evtmotif::LinkIndex links = evtmotif::indexLinks(network.events);
  double drawSeconds = 0, storeSeconds = 0, countSeconds = 0;
  std::vector<TEvent> events;
  for (unsigned i = 0; i < rounds; ++i) {
    // The stream depends just on the fixed 1 and the round number, so each round draws from its
    // own stream and a repeated run times the same randomizations.
    evtmotif::RandomStream stream = evtmotif::makeRandomStream(1, i);
    auto start = bench::now();
    evtmotif::randomizeEvents(model, network.events, links, stream, events);
    drawSeconds += bench::secondsSince(start);
    start = bench::now();
    const auto randomized = evtmotif::withEvents(network, std::move(events));
    storeSeconds += bench::secondsSince(start);
    // The vector was moved from, which leaves its contents unspecified; clearing it gives the next
    // round a known empty buffer.
    events.clear();
    start = bench::now();
    evtmotif::count(*randomized, options);
    countSeconds += bench::secondsSince(start);
  }
  std::printf("%-8s one randomization: draw %.5f s, network %.5f s, count (1 thread) %.5f s\n",
              evtmotif::modelName(model), drawSeconds / rounds, storeSeconds / rounds, countSeconds / rounds);
}

}  // namespace

int main(int argc, char* argv[]) {
  unsigned randomizations = 100;
  std::string modelText = "both";
  std::vector<unsigned> threadCounts{evtmotif::availableCpuCount()};
  std::vector<unsigned> concurrentCounts{0};
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--randomizations" && i + 1 < argc) {
      randomizations = static_cast<unsigned>(text::parseInt(argv[++i]));
    } else if (argument == "--model" && i + 1 < argc) {
      modelText = argv[++i];
    } else if (argument == "--threads" && i + 1 < argc) {
      threadCounts = numberList(argv[++i]);
    } else if (argument == "--concurrent" && i + 1 < argc) {
      concurrentCounts = numberList(argv[++i]);
    } else {
      positional.push_back(argument);
    }
  }
  const auto models = evtmotif::parseModels(modelText);
  // An unrecognised model text leaves models empty, so this test has to come before the loops that
  // dereference it.
  if (positional.size() != 4 || !models || randomizations == 0) {
    std::fprintf(stderr, "usage: %s [options] <event list file> <k_max> <n_max> <delta_t>\n", argv[0]);
    return 1;
  }
  const std::string& path = positional[0];
  evtmotif::CountOptions countOptions{.k_max = text::parseInt(positional[1]),
                                      .n_max = text::parseInt(positional[2]),
                                      .delta_t = text::parseLongLong(positional[3]),
                                      .threads = 1};
  const std::string label = path.substr(path.rfind('/') + 1) + " k" + positional[1] + " n" + positional[2] +
                            " d" + positional[3];
  const auto network = evtmotif::load(path, {}, [](std::string_view) {});
  std::printf("%s: %zu events\n", label.c_str(), network->events.size());
  auto start = bench::now();
  evtmotif::count(*network, countOptions);  // warm-up
  start = bench::now();
  evtmotif::count(*network, countOptions);
  std::printf("data count: %.5f s on 1 thread", bench::secondsSince(start));
  // Only the first thread count is used for this second baseline. The setting goes back to 1
  // afterwards because printBuildRows labels its count as single-threaded.
  countOptions.threads = threadCounts.front();
  start = bench::now();
  evtmotif::count(*network, countOptions);
  std::printf(", %.5f s on %u threads\n", bench::secondsSince(start), countOptions.threads);
  countOptions.threads = 1;
  for (const evtmotif::ReferenceModel model : *models) printBuildRows(*network, countOptions, model, 10);

  std::printf("%-30s %-6s %7s %5s %5s %9s %9s %8s %8s %9s\n", "case", "model", "R", "p", "conc", "wall s",
              "cpu s", "cpu/wall", "/threads", "peak MiB");
  for (const evtmotif::ReferenceModel model : *models) {
    for (const unsigned threads : threadCounts) {
      for (const unsigned concurrent : concurrentCounts) {
        // The child prints its own row, since results stored in its memory would not reach the
        // parent.
        bench::runInChild([&] {
          evtmotif::SignificanceOptions options;
          options.count = countOptions;
          options.count.threads = threads;
          options.randomizations = randomizations;
          // One model per run, so that wall time, CPU time and peak memory belong to that model
          // alone.
          options.models = {model};
          options.concurrentCounts = concurrent;
          const double cpuStart = cpuSeconds();
          const auto runStart = bench::now();
          const evtmotif::SignificanceResult result = evtmotif::significance(*network, options);
          const double wall = bench::secondsSince(runStart);
          const double cpu = cpuSeconds() - cpuStart;
          // The conc column shows the concurrency the run reports, not the requested value, so a
          // request of 0 shows what the library chose. With 24 s of CPU in 2 s of wall time on 15
          // threads, cpu/wall is 12.00 and /threads is 0.80.
          std::printf("%-30s %-6s %7u %5u %5u %9.3f %9.3f %8.2f %8.2f %9.1f\n", label.c_str(),
                      evtmotif::modelName(model), randomizations, threads, result.figures.concurrentCounts, wall,
                      cpu, cpu / wall, cpu / wall / threads, bench::peakMiB());
        });
      }
    }
  }
  return 0;
}
