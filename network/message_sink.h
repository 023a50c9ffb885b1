#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace evtmotif {

// Receives the texts the program would print on standard output, verbatim and
// in order. They are fragments, not necessarily whole lines; but each
// self-loop notice ("self loop is found. node-<label>" and a line feed) is one
// text of its own, so that a front end can count or drop them.
using MessageSink = std::function<void(std::string_view text)>;

// The start of the loaders' self-loop notice.
inline constexpr std::string_view kSelfLoopNotice = "self loop is found. node-";

// The loaders' line for an input file that cannot be opened, with its line feed.
inline std::string unableToOpenLine(std::string_view fileName) {
  std::string line = "ERROR: Unable to open file '";
  line += fileName;
  line += "'\n";
  return line;
}

// A sink that writes every text to std::cout, as the programs do.
MessageSink standardOutputSink();

// Passes every text to `next` except the self-loop notices, which it only
// counts in `*selfLoops` (for a quiet console: one summary line instead of a
// line per self loop).
MessageSink withoutSelfLoopNotices(MessageSink next, std::size_t* selfLoops);

// The summary line of a quiet console: "N self loops skipped" and a line feed.
std::string selfLoopSummary(std::size_t selfLoops);

}  // namespace evtmotif
