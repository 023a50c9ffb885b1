#pragma once

#include <mpi.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/evtmotif.h"

struct RootRange {
  std::size_t first;
  std::size_t end;
  std::size_t globalFirst;
};

// A rank's part of a network too large to hold whole on every rank.
struct NetworkShare {
  // The events of this rank's roots, of the halo its graphlets can reach after
  // them ((k_max - 1) x delta_t) and, for the causal rule, of delta_t before
  // them. On rank 0 its node labels are every label of the input.
  std::unique_ptr<TemporalNetwork> network;
  std::size_t globalEventCount = 0;  // events of the whole network
  // This rank's roots, its chunks in list order: [first, end) of
  // network->events, the first at position globalFirst of the whole
  // network's event list. Rank 0's first chunk starts the list, so its
  // positions are the whole list's.
  std::vector<RootRange> roots;
  // The chunks that every rank holds, so that the ranks that run out of their
  // own take them from each other (in list order, as `roots`; none with one rank).
  std::vector<RootRange> sharedRoots;
  // The rank of each chunk in list order, or kEveryRank for the shared ones.
  static constexpr int32_t kEveryRank = -1;
  std::vector<int32_t> chunkOwners;
  bool partialInput = false;      // loading stopped at a malformed line
  std::string formatErrorDetail;  // on rank 0: where and why, as the loader says it
};

struct ShareLimits {
  int32_t k_max;
  int64_t delta_t;
  bool causal;
};

// Reads the event-list file `fileName` in shares: collective. Each rank reads
// the lines that start in its 1/P of the bytes; node ids are agreed in order
// of first appearance (each share's new labels in file order, numbered after
// those of the shares before it); the roots are cut into chunks of time of
// about equal estimated cost, dealt to the ranks in turn but for some that
// every rank holds, and each rank keeps the events its chunks' graphlets can
// reach. Rank 0 passes the loader's messages to `messages`, exactly as
// loading the whole file would give them, stopping at the first malformed line.
//
// Returns nothing, having passed no message, when the file is not an event
// list in time order that every rank can read in parts (it cannot be opened,
// is compressed, or lists an event earlier than one before it); it is then to
// be loaded whole.
// `directed` keeps every event as read, from its first node to its second.
std::optional<NetworkShare> loadNetworkShares(const std::string& fileName, const std::string& delimiter,
                                              const ShareLimits& limits, const evtmotif::MessageSink& messages,
                                              MPI_Comm comm, bool directed = false);
