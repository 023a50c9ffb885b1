#pragma once

// The command line of evtmotif and the run it names, shared by the programs
// that take that command line (evtmotif, evtmotif_mpi).

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>

#include "counting/graphlet_count.h"
#include "run/exit_status.h"
#include "run/load_input.h"
#include "network/message_sink.h"
#include "network/temporal_network.h"

namespace run {

struct RunArguments {
  std::string input;  // an event-list file, or snapshot files joined by commas
  std::string kText;
  std::string nText;
  std::string deltaText;
  std::string outputBase;
  std::string delimiter = "\t";
  std::string graphletListFile = "0";  // -v
  bool vectorWanted = false;
  std::string orbitListFile = "0";  // -g
  int32_t useOrbitList = 0;
  bool quiet = false;    // -q: no progress lines, one line for all self loops
  int64_t binWidth = 0;  // -w: also count by the time of the root, in bins this wide
  bool directed = false;  // -D: directed graphlets
  unsigned threads = 1;  // -p, else every CPU this process may use
  std::optional<double> estimateFraction;  // -e: estimate the counts from a sample of this share of the work
  uint64_t seed = 1;                       // -s: the seed of that sample
};

// Reads and checks the command line as evtmotif does; -t sets
// ONLY_CAUSAL_EVENTS. Usage texts and errors go to `console`; the option
// parser's own diagnostics go to standard error when `parserDiagnostics` is
// set. Returns the exit status when the program ends here (a usage error, a
// list file that cannot be read, or -h), nothing when it goes on.
std::optional<int> parseRunArguments(int argc, char* argv[], RunArguments& arguments, std::ostream& console,
                                     bool parserDiagnostics = true);

// The sink for the loader's messages: standard output or, with -q, standard
// output without the self-loop notices, which are counted in `selfLoops`.
inline evtmotif::MessageSink loaderMessages(const RunArguments& arguments, std::size_t* selfLoops) {
  return run::loaderMessages(arguments.quiet, selfLoops);
}

// Counts the loaded `network` and writes every output file with evtmotif's
// console text, from reserving the counts file to the time file; returns the
// exit status (kExitPartialInput when `partialInput`). The files are written
// aside and renamed only once all are whole (ResultFiles). `start` is when
// the program started. `countFunction`, when given, does the count (it is not
// called when an output file cannot be written).
int runCount(const RunArguments& arguments, TemporalNetwork& network, bool partialInput, std::time_t start,
             const CountFunction& countFunction = {});

}  // namespace run
