#pragma once

#include <mpi.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "api/evtmotif.h"

// A rank's part of a network too large to hold whole on every rank.
struct NetworkShare {
  // The events of this rank's roots, of the halo its graphlets can reach after
  // them ((k_max - 1) x delta_t) and, for the causal rule, of delta_t before
  // them. On rank 0 its node labels are every label of the input.
  std::unique_ptr<TemporalNetwork> network;
  std::size_t globalEventCount = 0;  // events of the whole network
  std::size_t firstRoot = 0;         // this rank's roots: [firstRoot, endRoot) of network->events
  std::size_t endRoot = 0;
  std::size_t globalFirstRoot = 0;   // position of firstRoot in the whole network's event list
  bool partialInput = false;         // loading stopped at a malformed line
};

struct ShareLimits {
  int32_t k_max;
  int64_t delta_t;
  bool causal;
};

// Reads the event-list file `fileName` in shares: collective. Each rank reads
// the lines that start in its 1/P of the bytes; node ids are agreed in order
// of first appearance (each share's new labels in file order, numbered after
// those of the shares before it); the roots are cut into time ranges of about
// equal numbers of events, and each rank keeps the events its roots' graphlets
// can reach. Rank 0 passes the loader's messages to `messages`, exactly as
// loading the whole file would give them, stopping at the first malformed line.
//
// Returns nothing, having passed no message, when the file is not an event
// list in time order that every rank can read in parts (it cannot be opened,
// is compressed, or lists an event earlier than one before it); it is then to
// be loaded whole.
std::optional<NetworkShare> loadNetworkShares(const std::string& fileName, const std::string& delimiter,
                                              const ShareLimits& limits, const evtmotif::MessageSink& messages,
                                              MPI_Comm comm);
