#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "counting/engine/checked_add.h"
#include "counting/engine/flat_hash_map.h"

// Per-node orbit counts of one counting thread. While they fit a memory
// budget they live in one dense row per node, indexed by orbit id (a node
// takes the same few orbits again and again, so its row stays in cache);
// past the budget they move to a hash map for good.
class OrbitCounter {
 public:
  // 8 Mi counts (64 MiB per thread) hold the rows of thousands of nodes over
  // hundreds of orbits; past that, a hash map keeps only the counts that occur.
  static constexpr std::size_t kDenseBudgetEntries = std::size_t{8} << 20;

  explicit OrbitCounter(std::size_t denseBudgetEntries = kDenseBudgetEntries)
      : denseBudget_(denseBudgetEntries) {}

  // Adds `count` to (node, orbit); sets `overflow` if the total wraps.
  void add(uint32_t node, uint32_t orbit, uint64_t count, bool& overflow) {
    if (!dense_) {
      addChecked(sparse_[static_cast<uint64_t>(node) << 32 | orbit], count, overflow);
      return;
    }
    if (node >= rows_.size()) rows_.resize(std::size_t{node} + 1);
    std::vector<uint64_t>& row = rows_[node];
    if (orbit >= row.size()) {
      const std::size_t grown = std::max<std::size_t>(std::size_t{orbit} + 1, 2 * row.size());
      denseEntries_ += grown - row.size();
      row.resize(grown, 0);
      if (denseEntries_ > denseBudget_) {
        moveToSparse();
        add(node, orbit, count, overflow);
        return;
      }
    }
    addChecked(row[orbit], count, overflow);
  }

  // Calls visit(node, orbit, count) for every nonzero count, in no particular order.
  template <typename Visit>
  void forEach(Visit visit) const {
    if (!dense_) {
      sparse_.forEach([&](uint64_t key, uint64_t count) {
        visit(static_cast<uint32_t>(key >> 32), static_cast<uint32_t>(key), count);
      });
      return;
    }
    for (std::size_t node = 0; node < rows_.size(); ++node) {
      for (std::size_t orbit = 0; orbit < rows_[node].size(); ++orbit) {
        if (rows_[node][orbit] != 0) {
          visit(static_cast<uint32_t>(node), static_cast<uint32_t>(orbit), rows_[node][orbit]);
        }
      }
    }
  }

  // Calls visit(node, orbit, count) for every nonzero count of a node in
  // [firstNode, endNode). Dense rows are read for those nodes alone; the
  // hash map is read whole.
  template <typename Visit>
  void forEachInNodes(uint64_t firstNode, uint64_t endNode, Visit visit) const {
    if (!dense_) {
      forEach([&](uint32_t node, uint32_t orbit, uint64_t count) {
        if (node >= firstNode && node < endNode) visit(node, orbit, count);
      });
      return;
    }
    for (std::size_t node = firstNode; node < std::min<uint64_t>(endNode, rows_.size()); ++node) {
      const std::vector<uint64_t>& row = rows_[node];
      for (std::size_t orbit = 0; orbit < row.size(); ++orbit) {
        if (row[orbit] != 0) visit(static_cast<uint32_t>(node), static_cast<uint32_t>(orbit), row[orbit]);
      }
    }
  }

  bool dense() const { return dense_; }

 private:
  void moveToSparse() {
    for (std::size_t node = 0; node < rows_.size(); ++node) {
      for (std::size_t orbit = 0; orbit < rows_[node].size(); ++orbit) {
        if (rows_[node][orbit] != 0) sparse_[static_cast<uint64_t>(node) << 32 | orbit] = rows_[node][orbit];
      }
    }
    std::vector<std::vector<uint64_t>>().swap(rows_);
    dense_ = false;
  }

  std::size_t denseBudget_;
  std::size_t denseEntries_ = 0;
  bool dense_ = true;
  std::vector<std::vector<uint64_t>> rows_;  // rows_[node][orbit]
  FlatHashMap<uint64_t> sparse_;
};
