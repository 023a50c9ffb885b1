// The reduced program's count: loads its input once per row, counts with the
// merged-state engine once per thread count, and optionally with the readable
// recursion and as the whole evtmotif_lite process, printing per row: events,
// graphlets, states visited, load seconds, count seconds, graphlets per second
// of the count, speed-up and efficiency over the first thread count, peak memory.
//
//   lite_bench [options] <input> <k_max> <n_max> <delta_t>
//     --threads 1,15     thread counts to run (default 1)
//     --tsv              the input is "node1<TAB>node2<TAB>time" lines (the
//                        data sets' form); they are turned into "time node1 node2"
//     --readable         also time the one-by-one recursion
//     --program <path>   also time the whole evtmotif_lite process at <path>
//     --label <text>     name of the case in the rows

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "counting/engine/lite_graphlet_engine.h"
#include "counting/lite_graphlet_count.h"
#include "network/text_parsing.h"

namespace {

struct Row {
  std::string variant;
  std::size_t events = 0;
  uint64_t graphlets = 0;
  uint64_t states = 0;
  double loadSeconds = 0;
  double countSeconds = 0;
};

void printHeader() {
  std::printf("%-30s %-10s %8s %14s %11s %8s %9s %11s %8s %6s %9s\n", "case", "variant", "events", "graphlets",
              "states", "load s", "count s", "graphlets/s", "speedup", "eff", "peak MiB");
}

void printRow(const std::string& label, const Row& row, double baseSeconds, unsigned threads) {
  const double speedUp = baseSeconds > 0 ? baseSeconds / row.countSeconds : 1.0;
  std::printf("%-30s %-10s %8zu %14llu %11llu %8.3f %9.4f %11.3g %8.2f %6.2f %9.1f\n", label.c_str(),
              row.variant.c_str(), row.events, static_cast<unsigned long long>(row.graphlets),
              static_cast<unsigned long long>(row.states), row.loadSeconds, row.countSeconds,
              static_cast<double>(row.graphlets) / row.countSeconds, speedUp, speedUp / threads, bench::peakMiB());
  std::fflush(stdout);
}

std::size_t eventCount(const lite::TemporalNetwork& network) {
  std::size_t events = 0;
  for (const auto& [node, list] : network.adjacency) events += list.size();
  return events;
}

// "node1<TAB>node2<TAB>time" lines as the reduced program's "time node1 node2".
std::string convertTsv(const std::string& path) {
  const std::string converted = "/tmp/lite_bench_" + std::to_string(::getpid()) + ".txt";
  std::ifstream in(path);
  std::ofstream out(converted);
  for (std::string line; std::getline(in, line);) {
    const std::size_t first = line.find('\t');
    const std::size_t second = line.find('\t', first + 1);
    out << line.substr(second + 1) << ' ' << line.substr(0, first) << ' '
        << line.substr(first + 1, second - first - 1) << '\n';
  }
  return converted;
}

double runProgram(const std::string& program, const std::vector<std::string>& arguments) {
  const auto start = bench::now();
  const pid_t child = ::fork();
  if (child == 0) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return bench::secondsSince(start);
}

}  // namespace

int main(int argc, char* argv[]) {
  std::vector<unsigned> threadCounts{1};
  bool tsv = false;
  bool readable = false;
  std::string program;
  std::string label;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--threads" && i + 1 < argc) {
      threadCounts = bench::threadCounts(argv[++i]);
    } else if (argument == "--tsv") {
      tsv = true;
    } else if (argument == "--readable") {
      readable = true;
    } else if (argument == "--program" && i + 1 < argc) {
      program = argv[++i];
    } else if (argument == "--label" && i + 1 < argc) {
      label = argv[++i];
    } else {
      positional.push_back(argument);
    }
  }
  if (positional.size() != 4u) {
    std::fprintf(stderr, "usage: %s [options] <input> <k_max> <n_max> <delta_t>\n", argv[0]);
    return 1;
  }
  const std::string path = tsv ? convertTsv(positional[0]) : positional[0];
  if (label.empty()) label = positional[0].substr(positional[0].rfind('/') + 1);
  const int32_t k_max = text::parseInt(positional[1]);
  const int32_t n_max = text::parseInt(positional[2]);
  const int64_t delta_t = text::parseLongLong(positional[3]);
  label += " k" + std::to_string(k_max) + " n" + std::to_string(n_max) + " d" + std::to_string(delta_t);

  printHeader();
  // The first thread count is the base of the speed-up; children report it through a file.
  const std::string resultFile = "/tmp/lite_bench_seconds_" + std::to_string(::getpid());
  double baseSeconds = 0;
  uint64_t graphlets = 0;
  for (const unsigned threads : threadCounts) {
    bench::runInChild([&] {
      Row row;
      row.variant = "engine p" + std::to_string(threads);
      const auto loadStart = bench::now();
      const lite::TemporalNetwork network(path);
      row.loadSeconds = bench::secondsSince(loadStart);
      row.events = eventCount(network);
      const evtmotif::CountOptions options{.k_max = k_max, .n_max = n_max, .delta_t = delta_t, .threads = threads};
      const auto start = bench::now();
      const evtmotif::CountResult result = lite::countGraphlets(network, options);
      row.countSeconds = bench::secondsSince(start);
      row.graphlets = result.totalGraphlets;
      row.states = result.figures.statesVisited;
      printRow(label, row, baseSeconds, threads);
      if (std::FILE* out = std::fopen(resultFile.c_str(), "w")) {
        std::fprintf(out, "%.9f %llu\n", row.countSeconds, static_cast<unsigned long long>(row.graphlets));
        std::fclose(out);
      }
    });
    if (std::FILE* in = std::fopen(resultFile.c_str(), "r")) {
      double seconds = 0;
      unsigned long long total = 0;
      if (std::fscanf(in, "%lf %llu", &seconds, &total) == 2) {
        if (baseSeconds == 0) baseSeconds = seconds;
        graphlets = total;
      }
      std::fclose(in);
    }
  }
  if (readable) {
    bench::runInChild([&] {
      Row row;
      row.variant = "readable";
      const auto loadStart = bench::now();
      lite::TemporalNetwork network(path);
      row.loadSeconds = bench::secondsSince(loadStart);
      row.events = eventCount(network);
      lite::GraphletCountTable counts;
      const auto start = bench::now();
      for (const TEvent& event : network.getEvents()) {
        std::vector<TEvent> prefixG{event};
        lite::graphletCountFromPrefix(&network, &prefixG, &counts, n_max, k_max, delta_t);
      }
      row.countSeconds = bench::secondsSince(start);
      for (const auto& [code, count] : counts) row.graphlets += static_cast<uint64_t>(count);
      row.states = row.graphlets;
      printRow(label, row, 0, 1);
    });
  }
  if (!program.empty()) {
    // The whole process: loading, counting on all cores, writing the counts file.
    Row row;
    row.variant = "program";
    row.graphlets = graphlets;
    row.countSeconds = runProgram(program, {path, positional[1], positional[2], positional[3],
                                            "/tmp/lite_bench_counts_" + std::to_string(::getpid()) + ".txt"});
    printRow(label, row, 0, 1);
  }
  std::remove(resultFile.c_str());
  if (tsv) std::remove(path.c_str());
  return 0;
}
