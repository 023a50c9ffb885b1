#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "encoding/graphlet_encoding.h"
#include "network/temporal_network.h"

// Graphlet code -> number of graphlets with that code, in byte order of the code.
using GraphletCountTable = std::map<std::string, int64_t>;
// (node id, orbit key) -> number of graphlets in which the node holds that orbit
// (orbitKey gives the key).
using OrbitCountTable = std::map<std::pair<int32_t, std::string>, int64_t>;

// Counts the graphlet `prefixEncoding` + `event` and, while it has fewer than
// k_max events, every graphlet grown from it by successors of `event` that keep
// it within n_max nodes. This is the readable definition of the count, one
// graphlet at a time; the counting driver uses a faster engine that must agree
// with it. `orbitCounts` may be null when orbits are not wanted.
void graphletCountFromPrefix(TemporalNetwork* network, TEvent event,
                             encoding_nodeCodes prefixEncoding, GraphletCountTable* counts,
                             OrbitCountTable* orbitCounts, int32_t n_max, int32_t k_max,
                             int64_t delta_t);

// The number of events of a graphlet whose encoding the encoder produced.
int32_t encodedEventCount(const encoding_nodeCodes& graphlet);
