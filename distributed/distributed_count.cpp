#include "distributed/distributed_count.h"

#include "distributed/root_hand_out.h"
#include "distributed/table_merge.h"

evtmotif::CountResult countAcrossRanks(const TemporalNetwork& network, const evtmotif::CountOptions& options,
                                       const evtmotif::ProgressCallback& progress, MPI_Comm comm) {
  evtmotif::CountOptions resolved = options;
  if (resolved.threads == 0) resolved.threads = evtmotif::availableCpuCount();
  evtmotif::CountResult local;
  {
    RootHandOut handOut(comm, network.events.size(), resolved.threads, progress);
    local = evtmotif::countRootBlocks(network, resolved, handOut.source());
    handOut.finish();
    if (handOut.stopped()) local.status = evtmotif::CountStatus::kCancelled;
  }
  return mergeAcrossRanks(local, comm);
}
