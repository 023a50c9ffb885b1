#pragma once

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "counting/engine/flat_hash_map.h"

// Graphlet codes as paths in a trie: a code id names a code text without
// building it. Each step appends one event's pair of node codes: low <= high
// in an undirected code; the source's code, then the target's, in a directed one.
// Ids grow as codes are met, and a code's parent always has a smaller id.
class CodeTrie {
 public:
  static constexpr uint32_t kEmptyCode = 0;
  static constexpr uint32_t kNoOrbits = UINT32_MAX;

  // 16 bytes: every thread keeps a trie of its own, of up to hundreds of
  // thousands of codes. Node codes and numbers of nodes stay below 2^16
  // (kMaxGraphletNodes), and so do numbers of events (see add).
  struct Code {
    uint32_t parent;
    uint16_t low;        // smaller node code of the last event (directed: its source's)
    uint16_t high;       // larger node code of the last event (directed: its target's)
    uint16_t events;     // number of events
    uint16_t nodes;      // number of nodes
    uint32_t orbitBase;  // first orbit id of this code, or kNoOrbits
  };

  CodeTrie() {
    codes_.push_back(Code{kEmptyCode, 0, 0, 0, 0, kNoOrbits});
    denseRow_.push_back(kNoRow);
  }

  // Directed codes give each node of a two-node graphlet an orbit of its own.
  // Set before the first code is added.
  void setDirected(bool directed) { directed_ = directed; }
  bool directed() const { return directed_; }

  // The code of `parent` followed by an event between node codes `low` and `high`.
  uint32_t child(uint32_t parent, uint32_t low, uint32_t high) {
    // Small node codes use a dense row of children per code, larger ones a hash map.
    if (low >= 1 && std::max(low, high) < kDenseCodes && (directed_ || low <= high)) {
      uint32_t row = denseRow_[parent];
      if (row == kNoRow) {
        row = static_cast<uint32_t>(denseChildren_.size());
        denseChildren_.resize(denseChildren_.size() + rowSize(), 0);
        denseRow_[parent] = row;
      }
      uint32_t& id = denseChildren_[row + rowPlace(low, high)];
      if (id == 0) id = add(parent, low, high);
      return id;
    }
    uint32_t& id = children_[parent * kPairSpace + low * kCodeSpace + high];
    if (id == 0) id = add(parent, low, high);
    return id;
  }

  const Code& operator[](uint32_t id) const { return codes_[id]; }
  std::size_t size() const { return codes_.size(); }

  // Number of orbits of a code: one shared orbit for two undirected nodes, else one per node.
  uint32_t orbitsOf(const Code& code) const { return code.nodes == 2 && !directed_ ? 1 : code.nodes; }

  // The orbit id of the node with code `nodeCode` (1-based) in graphlet `id`;
  // ids are handed out per code on first use.
  uint32_t orbitId(uint32_t id, uint32_t nodeCode) {
    Code& code = codes_[id];
    if (code.orbitBase == kNoOrbits) {
      code.orbitBase = orbitCount_;
      orbitCount_ += orbitsOf(code);
    }
    return code.orbitBase + (code.nodes == 2 && !directed_ ? 0 : nodeCode - 1);
  }
  uint32_t orbitCount() const { return orbitCount_; }

  std::string text(uint32_t id) const;

 private:
  // Node codes 1 to 7 (graphlets of up to 7 nodes, nearly every count) find
  // their children in a dense row per code: one look-up, no hashing. A row
  // holds the 7 x 7 pairs of a directed code, or the 28 pairs low <= high of
  // an undirected one: every thread has a trie of its own, and at many events
  // tens of thousands of codes have children.
  static constexpr uint32_t kDenseCodes = 8;
  static constexpr uint32_t kNoRow = UINT32_MAX;
  static constexpr uint32_t kRowCodes = kDenseCodes - 1;

  uint32_t rowSize() const { return directed_ ? kRowCodes * kRowCodes : kRowCodes * (kRowCodes + 1) / 2; }
  uint32_t rowPlace(uint32_t low, uint32_t high) const {
    return directed_ ? (low - 1) * kRowCodes + (high - 1) : (high - 1) * high / 2 + (low - 1);
  }
  // Node codes are below 2^16 (kMaxGraphletNodes), so a child's key packs
  // parent, low and high code into one 64-bit word.
  static constexpr uint64_t kCodeSpace = 1u << 16;

  uint32_t add(uint32_t parent, uint32_t low, uint32_t high) {
    const Code& p = codes_[parent];
    // Node codes are bounded before a count starts; events only by k_max.
    if (p.events >= UINT16_MAX) throw std::length_error("graphlets of more than 65535 events");
    const uint32_t nodes = std::max({uint32_t{p.nodes}, low, high});
    codes_.push_back(Code{parent, static_cast<uint16_t>(low), static_cast<uint16_t>(high),
                          static_cast<uint16_t>(p.events + 1), static_cast<uint16_t>(nodes), kNoOrbits});
    denseRow_.push_back(kNoRow);
    return static_cast<uint32_t>(codes_.size() - 1);
  }

  static constexpr uint64_t kPairSpace = kCodeSpace * kCodeSpace;

  std::vector<Code> codes_;
  FlatHashMap<uint32_t> children_;
  std::vector<uint32_t> denseRow_;  // per code: start of its dense row, or kNoRow
  std::vector<uint32_t> denseChildren_;
  uint32_t orbitCount_ = 0;
  bool directed_ = false;
};
