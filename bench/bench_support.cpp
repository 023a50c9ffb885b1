/*
 * Gives benchmarks a monotonic timer, child processes to run a body in, a peak-memory reading and
 * a generated event file. A body that calls peakMiB in a child measures that child, not what
 * earlier children used. What a body changes in memory is lost to the parent, so it has to print
 * its results.
 */
#include "bench/bench_support.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <random>
#include <sstream>

namespace bench {

struct timespec now() {
  struct timespec t {};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t;
}

double secondsSince(const struct timespec& start) {
  const struct timespec end = now();
  // The nanosecond part may be negative: from 1.9 s to 3.1 s it is 2 - 0.8 = 1.2.
  return static_cast<double>(end.tv_sec - start.tv_sec) +
         static_cast<double>(end.tv_nsec - start.tv_nsec) * 1e-9;
}

void runInChild(const std::function<void()>& body) {
  // Text still buffered at the fork would be copied into the child and printed twice.
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    body();
    std::fflush(stdout);
    // _exit runs no exit handlers and flushes no streams, hence the flush before it.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
}

void runInChildren(unsigned copies, const std::function<void(unsigned)>& body) {
  std::fflush(stdout);
  std::vector<pid_t> children;
  for (unsigned copy = 0; copy < copies; ++copy) {
    const pid_t child = fork();
    if (child == 0) {
      body(copy);
      std::fflush(stdout);
      _exit(0);
    }
    if (child > 0) children.push_back(child);
  }
  // Waiting starts only after the last fork, so the copies run side by side.
  for (const pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
  }
}

std::vector<unsigned> threadCounts(const std::string& list) {
  std::vector<unsigned> counts;
  std::istringstream items(list);
  for (std::string item; std::getline(items, item, ',');) counts.push_back(static_cast<unsigned>(std::strtoul(item.c_str(), nullptr, 10)));
  return counts;
}

double peakMiB() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  // Linux reports ru_maxrss in KiB.
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void writeSkewedNetwork(const std::string& path, uint64_t events, uint32_t nodes, uint32_t hubs,
                        uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<uint32_t> anyNode(1, nodes);
  std::uniform_int_distribution<uint32_t> hubNode(1, hubs);
  std::uniform_real_distribution<double> chance(0, 1);
  std::exponential_distribution<double> gap(20.0);  // about 20 events per time unit
  std::ofstream out(path);
  double time = 0;
  for (uint64_t i = 0; i < events; ++i) {
    // Bursts: most gaps are short, a few are long.
    time += chance(random) < 0.9 ? gap(random) : 50 * gap(random);
    uint32_t a = chance(random) < 0.5 ? hubNode(random) : anyNode(random);
    uint32_t b = anyNode(random);
    // Steps to the next node, wrapping at the end: with 10 nodes, 4 becomes 5 and 10 becomes 1.
    // With at least two nodes no self loop is written.
    if (a == b) b = b % nodes + 1;
    out << a << '\t' << b << '\t' << static_cast<int64_t>(time) << '\n';
  }
}

}  // namespace bench
