#pragma once

#include <cstdint>
#include <stop_token>
#include <utility>
#include <vector>

#include "counting/count_types.h"
#include "counting/engine/block_schedule.h"
#include "counting/engine/estimate_engine.h"
#include "network/temporal_network.h"

// The fast counting engine. It gives the same tables as growing every graphlet
// one by one with graphletCountFromPrefix, but merges partial graphlets that
// end at the same event (as the successor search sees it) with the same nodes,
// node codes and code: they have exactly the same extensions, so each such
// state is extended once and carries the number of graphlets in it. Events are
// taken in time order, so all the states of an event are complete when its
// turn comes.

// Counts every graphlet rooted at every event of `network` with
// `options.threads` threads (0 counts as 1), divided among them as `schedule`
// says. Fills every field of the result
// but the times. A request on `stop` ends the count (status kCancelled)
// before the next event's states are extended, on every thread.
evtmotif::CountResult countGraphlets(const TemporalNetwork& network, const evtmotif::CountOptions& options,
                                     const evtmotif::ProgressCallback& progress = {},
                                     const Schedule& schedule = {}, std::stop_token stop = {});

// Counts, as countGraphlets does, only the roots that `rootBlocks` hands out,
// with `options.threads` threads taking blocks as they finish one. The tables
// of counts over disjoint blocks add up to the tables of their union.
evtmotif::CountResult countRootBlocks(const TemporalNetwork& network, const evtmotif::CountOptions& options,
                                      const evtmotif::RootBlockSource& rootBlocks);

// Counts, as countGraphlets does, only the roots at the positions `ranges`
// ([first, end) of the network's time-ordered event list, in list order).
// `progress` is told of the positions as their roots are started, in order.
// Then, while `moreRanges` gives more, counts those too, into the same tables.
evtmotif::CountResult countRootRanges(const TemporalNetwork& network, const evtmotif::CountOptions& options,
                                      const std::vector<std::pair<std::size_t, std::size_t>>& ranges,
                                      const evtmotif::ProgressCallback& progress = {},
                                      const evtmotif::RootRangeSource& moreRanges = {});

// Estimates the counts of countGraphlets from a sample of blocks of roots of
// expected cost `fraction` (0 < fraction <= 1) of the whole, drawn by `seed`
// (see estimate_engine.h); the same seed gives the same result on any number
// of threads. Fills every field of the result but the times.
evtmotif::EstimateResult estimateGraphlets(const TemporalNetwork& network, const evtmotif::CountOptions& options,
                                           double fraction, uint64_t seed, std::stop_token stop = {},
                                           const merged_state::SampleDesign& design = {});
