#pragma once

#include <mpi.h>

#include <ctime>
#include <optional>

#include "api/evtmotif.h"
#include "distributed/share_loader.h"

// Counts the graphlets of `network`, which every rank of `comm` holds whole,
// with the roots shared among the ranks by cost (blocks handed out by rank 0
// as ranks ask for them) and the tables merged by code: collective. Each rank
// counts on `options.threads` of its own threads (0: its CPUs). Rank 0 gets
// the tables of the whole count, as evtmotif::count gives them, and `progress`
// on rank 0 sees every block of every rank as it is handed out; the other
// ranks get the agreed status.
evtmotif::CountResult countAcrossRanks(const TemporalNetwork& network, const evtmotif::CountOptions& options,
                                       const evtmotif::ProgressCallback& progress, MPI_Comm comm);

// Counts the graphlets of a network held in shares (loadNetworkShares):
// collective. Each rank counts the roots of its own range on `options.threads`
// threads (0: its CPUs); the tables are merged as by countAcrossRanks. With
// `progressStart` (on rank 0), the progress line shows every root of every
// rank in list order: rank 0's as they are counted, then the others' as their
// times arrive.
evtmotif::CountResult countShares(const NetworkShare& share, const evtmotif::CountOptions& options,
                                  std::optional<std::time_t> progressStart, MPI_Comm comm);
