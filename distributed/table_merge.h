#pragma once

#include <mpi.h>

#include "api/evtmotif.h"

// Merges the count tables of every rank of `comm`, each counted over its own
// roots, into the tables of the whole count: collective. Graphlet counts are
// reduced by code text, node orbit counts by (node, orbit key) and the rows of
// a timeline by (bin, code), with every sum checked against 2^64 - 1. Rank 0
// gets the tables as one process counting every root would give them, with
// the figures summed over the ranks (the wall time is the longest); the other
// ranks get the agreed status alone.
// When any rank's count was refused, cancelled or overflowed, that status
// holds everywhere and no table is merged.
evtmotif::CountResult mergeAcrossRanks(const evtmotif::CountResult& local, MPI_Comm comm);
