#pragma once

#include <functional>
#include <string_view>

namespace evtmotif {

// Receives the texts the program would print on standard output, verbatim and
// in order. They are fragments, not necessarily whole lines.
using MessageSink = std::function<void(std::string_view text)>;

// A sink that writes every text to std::cout, as the programs do.
MessageSink standardOutputSink();

}  // namespace evtmotif
