/*
 * Boils a network down to four numbers (event count, event hash, label hash, load-error flag) and
 * takes their minimum and maximum over the ranks; equal extremes mean equal numbers, and every
 * rank gets the same answer.
 */
#include "distributed/network_agreement.h"

#include <cstdint>
#include <string>

namespace {

// FNV-1a over the bytes of values, in order.
class Fingerprint {
 public:
  void add(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) hash_ = (hash_ ^ bytes[i]) * 1099511628211ull;
  }
  template <typename Value>
  void add(const Value& value) {
    add(&value, sizeof value);
  }
  uint64_t value() const { return hash_; }

 private:
  uint64_t hash_ = 14695981039346656037ull;
};

}  // namespace

bool sameNetworkOnEveryRank(const TemporalNetwork& network, MPI_Comm comm) {
  Fingerprint events;
  for (const TEvent& event : network.events) {
    // Field by field, so padding in TEvent could not alter the hash.
    events.add(event.time);
    events.add(event.node1);
    events.add(event.node2);
  }
  Fingerprint labels;
  for (const auto& [label, id] : network.nodeIds) {
    // The length marks where the label's bytes end and the id's begin.
    labels.add(label.size());
    labels.add(label.data(), label.size());
    labels.add(id);
  }
  const uint64_t local[4] = {network.events.size(), events.value(), labels.value(),
                             network.loadReportedError() ? 1u : 0u};
  uint64_t lowest[4] = {0, 0, 0, 0};
  uint64_t highest[4] = {0, 0, 0, 0};
  // Both reductions run before any return, since every rank must join each.
  MPI_Allreduce(local, lowest, 4, MPI_UINT64_T, MPI_MIN, comm);
  MPI_Allreduce(local, highest, 4, MPI_UINT64_T, MPI_MAX, comm);
  for (int i = 0; i < 4; ++i) {
    if (lowest[i] != highest[i]) return false;
  }
  return true;
}
