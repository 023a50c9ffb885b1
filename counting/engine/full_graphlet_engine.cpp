#include <utility>
#include <vector>

#include "counting/engine/graphlet_engine.h"
#include "counting/engine/merged_state_engine.h"
#include "counting/engine/successor_index.h"

namespace {

// The full program's successor rule for the engine: every event seen from
// both of its nodes (two slots per unique event), with the causal rule.
class FullSuccessorSource {
 public:
  using Successor = SuccessorIndex::Successor;
  static constexpr uint32_t kSlotsPerRoot = 2;
  using Scratch = StampedSet;  // neighbours blocked by the causal rule

  explicit FullSuccessorSource(const SuccessorIndex& index) : index_(index) {}

  std::size_t uniqueEventCount() const { return index_.uniqueEventCount(); }
  std::size_t slotCount() const { return index_.slotCount(); }
  std::size_t maxNodeId() const { return index_.maxNodeId(); }
  uint64_t copiesOf(std::size_t u) const { return index_.copiesOf(u); }
  std::size_t firstEventOf(std::size_t u) const { return index_.firstEventOf(u); }
  int64_t timeOf(std::size_t u) const { return index_.uniqueEvent(u).time; }
  std::pair<uint32_t, uint32_t> rootNodes(std::size_t u) const {
    const TEvent& e = index_.uniqueEvent(u);
    return {static_cast<uint32_t>(e.node1), static_cast<uint32_t>(e.node2)};
  }
  Scratch makeScratch() const { return Scratch(index_.maxNodeId() + 1); }
  void successors(uint32_t slot, std::vector<Successor>& out, Scratch& blocked) const {
    index_.successors(slot, out, blocked);
  }

 private:
  const SuccessorIndex& index_;
};

}  // namespace

evtmotif::CountResult countGraphlets(const TemporalNetwork& network, const evtmotif::CountOptions& options,
                                     const evtmotif::ProgressCallback& progress, const Schedule& schedule,
                                     std::stop_token stop) {
  const unsigned threads = std::max(1u, options.threads);
  const SuccessorIndex index(network, options.delta_t, options.causal, threads);
  if (options.binWidth > 0) {
    return merged_state::countBinsWithSource(FullSuccessorSource(index), options, progress, stop, schedule.part);
  }
  return merged_state::countWithSource(FullSuccessorSource(index), options, progress, schedule, stop);
}

evtmotif::CountResult countRootBlocks(const TemporalNetwork& network, const evtmotif::CountOptions& options,
                                      const evtmotif::RootBlockSource& rootBlocks) {
  const unsigned threads = std::max(1u, options.threads);
  const SuccessorIndex index(network, options.delta_t, options.causal, threads);
  return merged_state::countRootBlocksWithSource(FullSuccessorSource(index), options, rootBlocks);
}

evtmotif::CountResult countRootRanges(const TemporalNetwork& network, const evtmotif::CountOptions& options,
                                      const std::vector<std::pair<std::size_t, std::size_t>>& ranges,
                                      const evtmotif::ProgressCallback& progress) {
  const unsigned threads = std::max(1u, options.threads);
  const SuccessorIndex index(network, options.delta_t, options.causal, threads);
  return merged_state::countRootRangesWithSource(FullSuccessorSource(index), options, ranges, progress);
}

evtmotif::EstimateResult estimateGraphlets(const TemporalNetwork& network, const evtmotif::CountOptions& options,
                                           double fraction, uint64_t seed, std::stop_token stop,
                                           const merged_state::SampleDesign& design) {
  const unsigned threads = std::max(1u, options.threads);
  const SuccessorIndex index(network, options.delta_t, options.causal, threads);
  return merged_state::estimateWithSource(FullSuccessorSource(index), options, fraction, seed, stop, design);
}
