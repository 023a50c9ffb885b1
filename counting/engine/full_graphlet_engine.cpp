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

  // Keeps only a reference, so the index must outlive the source; the functions below hold it in a
  // local until the engine returns.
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
  // Node ids run up to maxNodeId itself, so the set needs one place more: ids up to 9 take 10.
  Scratch makeScratch() const { return Scratch(index_.maxNodeId() + 1); }
  void successors(uint32_t slot, std::vector<Successor>& out, Scratch& blocked) const {
    index_.successors(slot, out, blocked);
  }

 private:
  const SuccessorIndex& index_;
};

// The directed successor rule: the undirected one, over the oriented events
// under both of their nodes, so that a directed count finds exactly the
// events an undirected one finds, each with its direction. A slot 2u sees
// unique event u from its source, 2u + 1 from its target; the counter reads
// the direction of each successor from that.
class DirectedSuccessorSource : public FullSuccessorSource {
 public:
  static constexpr bool kDirected = true;
  explicit DirectedSuccessorSource(const SuccessorIndex& index) : FullSuccessorSource(index) {}
  static bool sharedIsSource(const Successor& next) { return (next.slot & 1u) == 0; }
  // A root is searched from its smaller node first, as an undirected root is:
  // on lists out of time order the first pass decides which events between
  // the root's two nodes are found, and directed counts must fold to the
  // undirected ones exactly.
  std::size_t rootSlot(std::size_t u) const {
    const auto [source, target] = rootNodes(u);
    return 2 * u + (source > target ? 1 : 0);
  }
};

// Runs `count` with the source of `network`'s successor rule: the directed
// one for a directed network (its events under both nodes, laid out for the
// count), else the undirected one.
template <typename Count>
auto withSource(const TemporalNetwork& network, const evtmotif::CountOptions& options, const Count& count) {
  const unsigned threads = std::max(1u, options.threads);
  if (network.directed) {
    const NodeEventLists bothEnds = NodeEventLists::bothEndsOf(network.adjacency, network.events, threads);
    const SuccessorIndex index(network.events, bothEnds, false, options.delta_t, options.causal, threads);
    return count(DirectedSuccessorSource(index));
  }
  const SuccessorIndex index(network, options.delta_t, options.causal, threads);
  return count(FullSuccessorSource(index));
}

}  // namespace

evtmotif::CountResult countGraphlets(const TemporalNetwork& network, const evtmotif::CountOptions& options,
                                     const evtmotif::ProgressCallback& progress, const Schedule& schedule,
                                     std::stop_token stop) {
  return withSource(network, options, [&](const auto& source) {
    if (options.binWidth > 0) return merged_state::countBinsWithSource(source, options, progress, stop, schedule.part);
    return merged_state::countWithSource(source, options, progress, schedule, stop);
  });
}

evtmotif::CountResult countRootBlocks(const TemporalNetwork& network, const evtmotif::CountOptions& options,
                                      const evtmotif::RootBlockSource& rootBlocks) {
  return withSource(network, options, [&](const auto& source) {
    return merged_state::countRootBlocksWithSource(source, options, rootBlocks);
  });
}

evtmotif::CountResult countRootRanges(const TemporalNetwork& network, const evtmotif::CountOptions& options,
                                      const std::vector<std::pair<std::size_t, std::size_t>>& ranges,
                                      const evtmotif::ProgressCallback& progress,
                                      const evtmotif::RootRangeSource& moreRanges) {
  return withSource(network, options, [&](const auto& source) {
    return merged_state::countRootRangesWithSource(source, options, ranges, progress, moreRanges);
  });
}

evtmotif::EstimateResult estimateGraphlets(const TemporalNetwork& network, const evtmotif::CountOptions& options,
                                           double fraction, uint64_t seed, std::stop_token stop,
                                           const merged_state::SampleDesign& design) {
  return withSource(network, options, [&](const auto& source) {
    return merged_state::estimateWithSource(source, options, fraction, seed, stop, design);
  });
}
