#pragma once

// The command line of evtmotif and the run it names, shared by the programs
// that take that command line (evtmotif, evtmotif_mpi).

#include <cstdint>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>

#include "counting/graphlet_count.h"
#include "network/temporal_network.h"

// Exit statuses: 0 a clean run, 1 a usage or output error, 2 a run on input
// that loaded only in part.
constexpr int kExitUsageOrOutput = 1;
constexpr int kExitPartialInput = 2;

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
  unsigned threads = 1;  // -p, else every CPU this process may run on
};

// Reads the command line as evtmotif does; -t sets ONLY_CAUSAL_EVENTS. Usage
// texts and errors go to `console`; the option parser's own diagnostics go to
// standard error when `parserDiagnostics` is set. Returns the exit status when
// the program ends here (a usage error, or -h), nothing when it goes on.
std::optional<int> parseRunArguments(int argc, char* argv[], RunArguments& arguments, std::ostream& console,
                                     bool parserDiagnostics = true);

// Counts the loaded `network` and writes every output file with evtmotif's
// console text, from opening the counts file to the time file; returns the
// exit status. `start` is when the program started. `countFunction`, when
// given, does the count (it is not called when an output file cannot be opened).
int runCount(const RunArguments& arguments, TemporalNetwork& network, std::time_t start,
             const CountFunction& countFunction = {});
