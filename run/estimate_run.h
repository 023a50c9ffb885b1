#pragma once

// evtmotif's run with -e: estimated counts from a sample of the roots.

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "api/evtmotif.h"
#include "network/temporal_network.h"
#include "run/count_run.h"

namespace run {

// An estimate whose error rests on fewer sampled blocks than this (blocks not
// kept for sure) has standard errors that are themselves uncertain.
inline constexpr uint64_t kFewSampledBlocks = 30;

// The console lines after an estimate: the sample (fraction, seed, roots
// counted) and the estimated total with its relative standard error, and a
// warning when the sample holds few blocks that were not kept for sure; each
// with its line feed.
std::string estimateSummary(const evtmotif::EstimateResult& result);

// Writes the estimates file and the time file (of `seconds`) of an estimate
// already made with `options` (of a directed network when `directed`), for
// output base `base`, all or none. Returns the names written, in that order,
// or nothing with the message in `*error`.
std::optional<std::vector<std::string>> writeEstimateFiles(const std::string& base,
                                                           const evtmotif::CountOptions& options,
                                                           const evtmotif::EstimateResult& result, double seconds,
                                                           bool directed, std::string* error);

// Estimates the counts of the loaded `network` as -e and -s ask and writes
// the estimates file and the time file (aside, renamed when whole) with
// evtmotif's console text; returns the exit status (kExitPartialInput when
// `partialInput`). `start` is when the program started.
int runEstimate(const RunArguments& arguments, const TemporalNetwork& network, bool partialInput, std::time_t start);

}  // namespace run
