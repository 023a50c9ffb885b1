/*
 * Runs the merged-state engine directly on the reduced program's index, without progress reports
 * or a way to cancel.
 */
#include "counting/engine/lite_graphlet_engine.h"

#include "counting/engine/lite_successor_index.h"
#include "counting/engine/merged_state_engine.h"

namespace lite {

evtmotif::CountResult countGraphlets(const TemporalNetwork& network, const evtmotif::CountOptions& options,
                                     const Schedule& schedule) {
  // Works on a copy, so both settings are off for the engine whatever the caller set.
  evtmotif::CountOptions reduced = options;
  reduced.causal = false;
  reduced.orbits = false;
  const SuccessorIndex index(network, options.delta_t);
  return merged_state::countWithSource(index, reduced, {}, schedule, {});
}

}  // namespace lite
