#pragma once

// Loading the input of the programs that count on the full network, with the
// console lines they share.

#include <cstddef>
#include <memory>
#include <string>

#include "network/message_sink.h"
#include "network/temporal_network.h"

namespace run {

// The sink for the loader's messages: standard output or, when `quiet`,
// standard output without the self-loop notices, which are counted in
// `*selfLoops`.
evtmotif::MessageSink loaderMessages(bool quiet, std::size_t* selfLoops);

// What the programs say after loading: the count of self loops left out of a
// quiet console, and on standard error where the input is malformed
// (`formatErrorDetail`, empty when it is not) and the first line out of time
// order (0 when none is).
void reportLoad(std::size_t selfLoops, const std::string& formatErrorDetail, std::size_t firstOutOfOrderLine);

// Loads an event-list file or, when `input` holds a comma, the snapshot series
// it names, with the loader's lines on standard output (see loaderMessages)
// and then reportLoad, parsing on up to `threads` threads (0: every CPU);
// `directed` keeps each event as read, from its first node to its second.
// Returns nullptr, after printing why, when memory or threads run out.
std::unique_ptr<TemporalNetwork> loadInput(const std::string& input, const std::string& delimiter, bool quiet,
                                           unsigned threads = 0, bool directed = false);

}  // namespace run
