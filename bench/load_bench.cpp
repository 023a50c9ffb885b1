// Loads event-list files and prints, per file: events, nodes, seconds, MB/s,
// events/s, peak resident memory and bytes per event held after loading.
//   load_bench <file> [<file> ...]

#include <sys/stat.h>

#include <cstdio>
#include <iostream>

#include "bench/bench_support.h"
#include "network/temporal_network.h"

// Measures what loading costs: each file given is loaded in its own child process, which times the
// constructor, reads its own peak memory before and after, and prints the row itself. Nothing
// comes back to the parent, so files do not affect each other's figures.
int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <event list file> ...\n", argv[0]);
    return 1;
  }
  std::printf("%-28s %10s %8s %8s %8s %12s %10s %10s\n", "file", "events", "nodes", "seconds",
              "MB/s", "events/s", "peak MiB", "B/event");
  for (int i = 1; i < argc; ++i) {
    const std::string path = argv[i];
    // Zero-initialised, so a failed stat leaves a size of 0 and the row shows 0 MB/s.
    struct stat info {};
    stat(path.c_str(), &info);
    bench::runInChild([&] {
      const double before = bench::peakMiB();
      // The old buffer must be put back before the child ends.
      std::streambuf* console = std::cout.rdbuf(nullptr);  // silence the loader
      const auto start = bench::now();
      TemporalNetwork network(false, path, "\t");
      const double seconds = bench::secondsSince(start);
      std::cout.rdbuf(console);
      const auto events = network.getEventCount();
      const double peak = bench::peakMiB();
      // B/event is the growth of the peak, temporary memory included: 10 to 110 MiB over 1,000,000
      // events gives 104.9.
      std::printf("%-28s %10zu %8zu %8.3f %8.1f %12.0f %10.1f %10.1f\n",
                  path.substr(path.rfind('/') + 1).c_str(), events, network.nodeIds.size(), seconds,
                  static_cast<double>(info.st_size) / 1e6 / seconds,
                  static_cast<double>(events) / seconds, peak,
                  events == 0 ? 0.0 : (peak - before) * 1048576.0 / static_cast<double>(events));
    });
  }
  return 0;
}
