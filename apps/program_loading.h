#pragma once

// Loading the input of the programs that count on the full network, with the
// console lines they share.

#include <memory>
#include <string>

#include "network/temporal_network.h"

namespace program {

// Loads an event-list file or, when `input` holds a comma, the snapshot series
// it names, printing the loader's lines on standard output; with `quiet`, one
// line "N self loops skipped" stands for all self-loop notices. Then, on
// standard error, where and why loading stopped at a malformed line and the
// first line out of time order. Returns nullptr, after printing why, when
// memory runs out.
std::unique_ptr<TemporalNetwork> loadInput(const std::string& input, const std::string& delimiter, bool quiet);

}  // namespace program
