#pragma once

#include "counting/count_types.h"
#include "counting/engine/block_schedule.h"
#include "network/lite_temporal_network.h"

namespace lite {

// Counts, with the merged-state engine, every graphlet that the reduced
// recursion (graphletCountFromPrefix) grows from every event of `network`:
// the same codes and counts, on `options.threads` threads (0 counts as 1),
// divided among them as `schedule` says.
// The reduced program has no causal rule and no orbits: `options.causal` and
// `options.orbits` are not read. Fills every field of the result but the times.
evtmotif::CountResult countGraphlets(const TemporalNetwork& network, const evtmotif::CountOptions& options,
                                     const Schedule& schedule = {});

}  // namespace lite
