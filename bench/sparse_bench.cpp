// A large sparse network end to end: generates it (uniform random node pairs,
// a time step after about 30 % of the events, a fixed seed), then prints one
// row per case, each run in a child process of its own so that its peak
// memory is its own: parsing the text to events and loading the network, on
// one thread and on all, the gzip file on one
// thread, the successor index, the count, the whole one-thread and
// all-thread runs, and the progress line's cost.
//
//   sparse_bench [--events N] [--nodes M] [--seed S] [--k K] [--n N] [--delta D]
//                [--threads T] [--file PATH] [--gzip] [--only parse|load|run]
//
// Defaults: 10,000,000 events among 100,000 nodes, seed 42, k 3, n 3, delta 10,
// all CPUs, the file /tmp/sparse_<events>_<nodes>_<seed>.tsv (kept, and made
// again only when missing).

#include <sys/stat.h>
#include <zlib.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "api/evtmotif.h"
#include "bench/bench_support.h"
#include "counting/engine/successor_index.h"
#include "network/byte_source.h"
#include "network/line_parser.h"
#include "network/text_parsing.h"

namespace {

struct Settings {
  uint64_t events = 10'000'000;
  uint32_t nodes = 100'000;
  uint64_t seed = 42;
  int32_t k_max = 3;
  int32_t n_max = 3;
  int64_t delta_t = 10;
  unsigned threads = 0;
  std::string file;
  bool gzip = false;
  std::string only;
};

// splitmix64: fast and good enough to draw node pairs.
struct Random {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  uint32_t below(uint32_t bound) { return static_cast<uint32_t>((next() >> 32) * bound >> 32); }
};

// Lines "a<TAB>b<TAB>t" with a != b drawn uniformly from 0 .. nodes-1, the way
// the awk line  if (rand()<0.3) t++; a=int(rand()*N); b=int(rand()*N); if(a==b) b=(b+1)%N
// draws them (with another random source, so not the same lines).
void writeSparseNetwork(const std::string& path, const Settings& settings) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  Random random{settings.seed};
  std::vector<char> buffer(std::size_t{1} << 22);
  std::size_t used = 0;
  uint64_t time = 0;
  for (uint64_t i = 0; i < settings.events; ++i) {
    if (random.unit() < 0.3) ++time;
    const uint32_t a = random.below(settings.nodes);
    uint32_t b = random.below(settings.nodes);
    if (a == b) b = (b + 1) % settings.nodes;
    if (used + 64 > buffer.size()) {
      std::fwrite(buffer.data(), 1, used, out);
      used = 0;
    }
    char* p = buffer.data() + used;
    p = std::to_chars(p, p + 16, a).ptr;
    *p++ = '\t';
    p = std::to_chars(p, p + 16, b).ptr;
    *p++ = '\t';
    p = std::to_chars(p, p + 24, time).ptr;
    *p++ = '\n';
    used = static_cast<std::size_t>(p - buffer.data());
  }
  std::fwrite(buffer.data(), 1, used, out);
  std::fclose(out);
}

void writeGzipCopy(const std::string& path, const std::string& gzPath) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  gzFile out = gzopen(gzPath.c_str(), "wb6");
  std::vector<char> buffer(std::size_t{1} << 20);
  for (std::size_t got; in != nullptr && out != nullptr && (got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;) {
    gzwrite(out, buffer.data(), static_cast<unsigned>(got));
  }
  if (out != nullptr) gzclose(out);
  if (in != nullptr) std::fclose(in);
}

double fileMB(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return static_cast<double>(info.st_size) / 1e6;
}

std::unique_ptr<TemporalNetwork> loadQuietly(const std::string& path, unsigned threads) {
  return evtmotif::load(path, {.delimiter = "\t", .directed = false, .threads = threads}, [](std::string_view) {});
}

void header() {
  std::printf("%-22s %8s %10s %9s %9s %9s %9s %10s %9s\n", "case", "threads", "events", "load s", "MB/s",
              "index s", "count s", "peak MiB", "B/event");
  std::fflush(stdout);
}

void row(const char* name, unsigned threads, std::size_t events, double loadSeconds, double megabytes,
         double indexSeconds, double countSeconds) {
  const double peak = bench::peakMiB();
  auto figure = [](double value, const char* format, char* out) {
    if (value < 0) {
      std::snprintf(out, 16, "%s", "-");
    } else {
      std::snprintf(out, 16, format, value);
    }
  };
  char load[16], speed[16], index[16], count[16];
  figure(loadSeconds, "%.3f", load);
  figure(loadSeconds > 0 ? megabytes / loadSeconds : -1, "%.0f", speed);
  figure(indexSeconds, "%.3f", index);
  figure(countSeconds, "%.3f", count);
  std::printf("%-22s %8u %10zu %9s %9s %9s %9s %10.1f %9.1f\n", name, threads, events, load, speed, index, count, peak,
              events == 0 ? 0.0 : peak * 1048576.0 / static_cast<double>(events));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const bool hasValue = i + 1 < argc;
    if (argument == "--events" && hasValue) {
      settings.events = static_cast<uint64_t>(text::parseLongLong(argv[++i]));
    } else if (argument == "--nodes" && hasValue) {
      settings.nodes = static_cast<uint32_t>(text::parseLongLong(argv[++i]));
    } else if (argument == "--seed" && hasValue) {
      settings.seed = static_cast<uint64_t>(text::parseLongLong(argv[++i]));
    } else if (argument == "--k" && hasValue) {
      settings.k_max = text::parseInt(argv[++i]);
    } else if (argument == "--n" && hasValue) {
      settings.n_max = text::parseInt(argv[++i]);
    } else if (argument == "--delta" && hasValue) {
      settings.delta_t = text::parseLongLong(argv[++i]);
    } else if (argument == "--threads" && hasValue) {
      settings.threads = static_cast<unsigned>(text::parseInt(argv[++i]));
    } else if (argument == "--file" && hasValue) {
      settings.file = argv[++i];
    } else if (argument == "--gzip") {
      settings.gzip = true;
    } else if (argument == "--only" && hasValue) {
      settings.only = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: %s [--events N] [--nodes M] [--seed S] [--k K] [--n N] [--delta D] [--threads T] "
                   "[--file PATH] [--gzip] [--only parse|load|run]\n",
                   argv[0]);
      return 1;
    }
  }
  if (settings.nodes < 2) settings.nodes = 2;
  const unsigned all = settings.threads == 0 ? evtmotif::availableCpuCount() : settings.threads;
  if (settings.file.empty()) {
    settings.file = "/tmp/sparse_" + std::to_string(settings.events) + "_" + std::to_string(settings.nodes) + "_" +
                    std::to_string(settings.seed) + ".tsv";
  }
  struct stat info {};
  if (stat(settings.file.c_str(), &info) != 0) {
    std::printf("writing %s ...\n", settings.file.c_str());
    std::fflush(stdout);
    writeSparseNetwork(settings.file, settings);
  }
  const std::string gzFile = settings.file + ".gz";
  if (settings.gzip && stat(gzFile.c_str(), &info) != 0) writeGzipCopy(settings.file, gzFile);
  const double megabytes = fileMB(settings.file);
  std::printf("%s: %.1f MB; k %d, n %d, delta %lld\n", settings.file.c_str(), megabytes, settings.k_max,
              settings.n_max, static_cast<long long>(settings.delta_t));
  header();

  const evtmotif::CountOptions base{
      .k_max = settings.k_max, .n_max = settings.n_max, .delta_t = settings.delta_t, .causal = false, .orbits = false};
  const bool parses = settings.only.empty() || settings.only == "load" || settings.only == "parse";
  const bool loads = settings.only.empty() || settings.only == "load";
  const bool runs = settings.only.empty() || settings.only == "run";

  if (parses) {
    // The text alone to events with node ids, as the loader gives them to the
    // network before its per-node lists are built.
    for (const unsigned threads : {1u, all}) {
      bench::runInChild([&] {
        const auto start = bench::now();
        loading::EventLoader loader([](std::string_view) {}, threads);
        text::ByteSource source(settings.file);
        loader.loadLines(source, loading::LineFormat{"\t", false, 0});
        const std::vector<TEvent> events = loader.takeEvents();
        const double seconds = bench::secondsSince(start);
        row("parse", threads, events.size(), seconds, megabytes, -1, -1);
      });
      if (all == 1) break;
    }
  }
  if (loads) {
    for (const unsigned threads : {1u, all}) {
      bench::runInChild([&] {
        const auto start = bench::now();
        auto network = loadQuietly(settings.file, threads);
        const double seconds = bench::secondsSince(start);
        row("load", threads, network->getEventCount(), seconds, megabytes, -1, -1);
      });
      if (all == 1) break;
    }
    if (settings.gzip) {
      bench::runInChild([&] {
        const auto start = bench::now();
        auto network = loadQuietly(gzFile, 1);
        const double seconds = bench::secondsSince(start);
        row("load gzip", 1, network->getEventCount(), seconds, megabytes, -1, -1);
      });
    }
  }
  if (runs) {
    for (const unsigned threads : {1u, all}) {
      // Load, index and count, as one run of the program does them.
      bench::runInChild([&] {
        const auto start = bench::now();
        auto network = loadQuietly(settings.file, threads);
        const double loadSeconds = bench::secondsSince(start);
        const auto indexStart = bench::now();
        { const SuccessorIndex index(*network, settings.delta_t, false, threads); }
        const double indexSeconds = bench::secondsSince(indexStart);
        evtmotif::CountOptions options = base;
        options.threads = threads;
        const auto countStart = bench::now();
        const evtmotif::CountResult result = evtmotif::count(*network, options);
        const double countSeconds = bench::secondsSince(countStart);
        row("whole run", threads, network->getEventCount(), loadSeconds, megabytes,
            indexSeconds, countSeconds);
        std::printf("%-22s %llu graphlets, %zu codes\n", "", static_cast<unsigned long long>(result.totalGraphlets),
                    result.graphletCounts.size());
      });
      if (all == 1) break;
    }
    // The progress line of every root, to a sink that discards it, against the count alone.
    bench::runInChild([&] {
      auto network = loadQuietly(settings.file, all);
      if (std::freopen("/dev/null", "w", stderr) == nullptr) return;
      const auto start = bench::now();
      {
        ProgressLine progress(network->events, std::time(nullptr));
        for (std::size_t i = 0; i < network->events.size(); ++i) progress.report(i, i + 1);
      }
      const double seconds = bench::secondsSince(start);
      std::printf("%-22s %8u %10zu %9s %9s %9s %9.3f %10s %9s\n", "progress lines", 1u, network->events.size(), "-",
                  "-", "-", seconds, "-", "-");
    });
  }
  return 0;
}
