#include "counting/engine/lite_successor_index.h"

#include <algorithm>
#include <stdexcept>

#include "counting/engine/flat_hash_map.h"
#include "network/huge_pages.h"
#include "network/window.h"

namespace lite {

SuccessorIndex::SuccessorIndex(const TemporalNetwork& network, int64_t delta_t) : delta_t_(delta_t) {
  std::vector<int32_t>& nodes = inputIds_;
  std::size_t stored = 0;
  for (const auto& [node, list] : network.adjacency) {
    nodes.push_back(node);
    for (const auto& [time, other] : list) nodes.push_back(other);
    stored += list.size();
  }
  std::sort(nodes.begin(), nodes.end());
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  nodes.shrink_to_fit();
  if (stored >= (std::size_t{1} << 32) - 1 || nodes.size() >= (std::size_t{1} << 31)) {
    throw std::length_error("too many events for the counting engine");
  }
  FlatHashMap<int32_t> renumber;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    renumber[static_cast<uint32_t>(nodes[i])] = static_cast<int32_t>(i) + 1;
  }
  auto renumbered = [&](int32_t node) { return renumber[static_cast<uint32_t>(node)]; };

  std::vector<TEvent> events;
  events.reserve(stored);
  for (const auto& [node, list] : network.adjacency) {
    const int32_t node1 = renumbered(node);
    for (const auto& [time, other] : list) events.push_back(TEvent{time, node1, renumbered(other)});
  }
  std::sort(events.begin(), events.end());
  uniqueEvents_.reserve(events.size());
  firstEventOf_.reserve(events.size() + 1);
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (i == 0 || !(events[i] == events[i - 1])) {
      uniqueEvents_.push_back(events[i]);
      firstEventOf_.push_back(i);
    }
  }
  firstEventOf_.push_back(events.size());

  // Lists by node1, filled in slot order.
  listBegin_.assign(nodes.size() + 2, 0);
  for (const TEvent& e : events) ++listBegin_[static_cast<std::size_t>(e.node1) + 1];
  for (std::size_t x = 1; x < listBegin_.size(); ++x) listBegin_[x] += listBegin_[x - 1];
  // Searches read the lists at random: huge pages, asked for before the
  // memory is first touched (see adviseHugePages).
  auto sizeForRandomReads = [&](auto& entries) {
    entries.reserve(events.size());
    adviseHugePages(entries.data(), events.size() * sizeof(entries[0]));
    entries.resize(events.size());
  };
  sizeForRandomReads(entryTime_);
  sizeForRandomReads(entryOther_);
  sizeForRandomReads(entrySlot_);
  laterInList1_.resize(uniqueEvents_.size());
  laterInList2_.resize(uniqueEvents_.size());
  std::vector<std::size_t> next(listBegin_.begin(), listBegin_.end() - 1);
  for (std::size_t u = 0; u < uniqueEvents_.size(); ++u) {
    const TEvent& e = uniqueEvents_[u];
    const auto node1 = static_cast<std::size_t>(e.node1);
    for (std::size_t copy = firstEventOf_[u]; copy < firstEventOf_[u + 1]; ++copy) {
      const std::size_t at = next[node1]++;
      entryTime_[at] = e.time;
      entryOther_[at] = static_cast<uint32_t>(e.node2);
      entrySlot_[at] = static_cast<uint32_t>(u);
    }
    // Lists fill in slot order: what is not yet in them comes after u.
    laterInList1_[u] = next[node1];
    laterInList2_[u] = next[static_cast<std::size_t>(e.node2)];
  }
}

void SuccessorIndex::successors(uint32_t slot, std::vector<Successor>& out, Scratch& /*scratch*/) const {
  const TEvent& e = uniqueEvents_[slot];
  searchList(static_cast<uint32_t>(e.node1), laterInList1_[slot], e.time, out);
  searchList(static_cast<uint32_t>(e.node2), laterInList2_[slot], e.time, out);
}

void SuccessorIndex::searchList(uint32_t node, std::size_t from, int64_t t0, std::vector<Successor>& out) const {
  const std::size_t last = listBegin_[node + 1];
  // The list is in time order, so the window (t0, t0 + d] is one run of it.
  // Events at t0 itself may follow `from` (a snapshot holds many): gallop
  // over them, so that a long run costs a few steps.
  std::size_t begin = from;
  if (begin < last && entryTime_[begin] <= t0) {
    std::size_t step = 1;
    while (begin + step < last && entryTime_[begin + step] <= t0) {
      begin += step;
      step *= 2;
    }
    const auto end = entryTime_.begin() + static_cast<std::ptrdiff_t>(std::min(begin + step, last));
    begin = static_cast<std::size_t>(
        std::partition_point(entryTime_.begin() + static_cast<std::ptrdiff_t>(begin), end,
                             [&](int64_t t) { return t <= t0; }) -
        entryTime_.begin());
  }
  for (std::size_t at = begin; at < last && !window::pastWindow(entryTime_[at], t0, delta_t_); ++at) {
    out.push_back(Successor{entrySlot_[at], node, entryOther_[at]});
  }
}

}  // namespace lite
