#pragma once

#include <cstdint>
#include <ctime>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "counting/count_types.h"
#include "network/temporal_network.h"

// Does the count of a run instead of evtmotif::count (a count shared with
// other processes), showing its own progress line, with minutes counted from
// `progressStart`, when that is given.
using CountFunction =
    std::function<evtmotif::CountResult(const evtmotif::CountOptions&, std::optional<std::time_t> progressStart)>;

// Runs one whole count: every event, in time order, is the root of graphlets of
// at most k_max events and n_max nodes whose successive events are at most
// delta_t apart. Reports progress and times on the console, writes the counts
// file to `countsOut` (left open) and, when `useOrbitList` is nonzero, the
// graphlet degree vectors over the orbits listed in `orbitListFile` to
// `gdvOut` (then closed). Counting uses `threads` threads (0 means 1); the
// progress line is left out when `showProgress` is false.
// Returns false, after printing why and writing nothing, when the counts cannot
// be exact: a count would pass 2^64 - 1, or the limits allow graphlets too
// large to encode. Running out of memory (std::bad_alloc) and a thread that the
// system refuses to start (std::system_error) reach the caller as exceptions.
// `countFunction`, when given, does the count instead of evtmotif::count.
bool graphletCount(TemporalNetwork* network, int32_t n_max, int32_t k_max, int64_t delta_t,
                   std::ofstream* countsOut, std::ofstream* gdvOut, int32_t useOrbitList,
                   std::string orbitListFile, unsigned threads = 1, bool showProgress = true,
                   const CountFunction& countFunction = {});
