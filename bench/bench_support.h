#pragma once

// Shared by the benchmark programs: run a case in a child process (so that
// each row's peak memory is its own), wall-clock timing, and a generator of
// skewed networks.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench {

double secondsSince(const struct timespec& start);
struct timespec now();

// Runs `body` in a forked child and waits for it, so that each case's peak
// memory (peakMiB, read inside the child) is its own.
void runInChild(const std::function<void()>& body);

// Runs `body(copy)` in `copies` forked children at once and waits for them all.
void runInChildren(unsigned copies, const std::function<void(unsigned)>& body);

// The thread counts of a comma-separated list such as "1,2,4".
std::vector<unsigned> threadCounts(const std::string& list);

// Peak resident memory of this process so far, in MiB.
double peakMiB();

// Writes a network of `events` events among `nodes` nodes in which a fraction of the
// events touches one of `hubs` hub nodes, with bursty times, to `path`.
void writeSkewedNetwork(const std::string& path, uint64_t events, uint32_t nodes, uint32_t hubs,
                        uint64_t seed);

}  // namespace bench
