#pragma once

#include <mpi.h>

#include <ctime>
#include <optional>

#include "api/evtmotif.h"
#include "distributed/share_loader.h"

// Counts the graphlets of `network`, which every rank of `comm` holds whole,
// each rank counting its part (evtmotif::countPart) with no word between the
// ranks until the tables are merged by code: collective. Each rank counts on
// `options.threads` of its own threads (0: its CPUs). Rank 0 gets the tables
// of the whole count, as evtmotif::count gives them, and `progress` on rank 0
// sees the roots as rank 0 starts them (every rank visits every root); the
// other ranks get the agreed status.
evtmotif::CountResult countAcrossRanks(const TemporalNetwork& network, const evtmotif::CountOptions& options,
                                       const evtmotif::ProgressCallback& progress, MPI_Comm comm);

// Counts the graphlets of a network held in shares (loadNetworkShares):
// collective. Each rank counts the roots of its own chunks on
// `options.threads` threads (0: its CPUs), then parts of the shared chunks
// as rank 0 hands them out, from a thread of its own (MPI must allow threads:
// MPI_THREAD_SERIALIZED); the tables are merged as by countAcrossRanks. With
// `progressStart` (on rank 0), the progress line shows every root of every
// rank in list order: rank 0's as they are counted, then the others' as their
// times arrive.
evtmotif::CountResult countShares(const NetworkShare& share, const evtmotif::CountOptions& options,
                                  std::optional<std::time_t> progressStart, MPI_Comm comm);
