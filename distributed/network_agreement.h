#pragma once

#include <mpi.h>

#include "network/temporal_network.h"

// Whether every rank of `comm` loaded the same network (the same labels, ids
// and events, and the same report of a partial load), as a shared count
// needs: collective; compares a fingerprint of each rank's network.
bool sameNetworkOnEveryRank(const TemporalNetwork& network, MPI_Comm comm);
