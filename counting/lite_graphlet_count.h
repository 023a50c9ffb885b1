#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "network/lite_temporal_network.h"

// The reduced program's count: graphlets are carried as event sequences and
// encoded whole at every step; only graphlet counts are kept.
namespace lite {

using GraphletCountTable = std::map<std::string, int64_t>;

// Counts the graphlet `prefixG` (which ends with the event just added) and,
// while it has fewer than k_max events, every graphlet grown from it.
void graphletCountFromPrefix(TemporalNetwork* network, std::vector<TEvent>* prefixG,
                             GraphletCountTable* counts, int32_t n_max, int32_t k_max,
                             int64_t delta_t);

// Counts the graphlets rooted at every event, as graphletCountFromPrefix
// would, with the merged-state engine on `threads` threads (0: every CPU the
// process may use, evtmotif::availableCpuCount()), and
// writes the counts file to `out` (left open), one line per code in byte
// order. When no exact count is possible it writes nothing, prints why and
// returns false.
bool graphletCount(TemporalNetwork* network, int32_t n_max, int32_t k_max, int64_t delta_t,
                   std::ofstream* out, unsigned threads = 0);

}  // namespace lite
