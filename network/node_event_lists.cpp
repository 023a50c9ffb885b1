#include "network/node_event_lists.h"

#include <algorithm>
#include <stdexcept>

#include "network/huge_pages.h"
#include "platform/thread_group.h"


namespace {

uint64_t nodePairKey(const TEvent& e) {
  return uint64_t{static_cast<uint32_t>(e.node1)} << 32 | static_cast<uint32_t>(e.node2);
}

// Orders the events of each run of equal times in order[begin, end) by
// node1, then node2; the range holds whole runs.
void sortTies(const std::vector<TEvent>& events, std::vector<uint32_t>& order, std::size_t begin, std::size_t end) {
  std::vector<std::pair<uint64_t, uint32_t>> keyed;
  for (std::size_t i = begin; i < end;) {
    const int64_t time = events[order[i]].time;
    std::size_t j = i + 1;
    while (j < end && events[order[j]].time == time) ++j;
    if (j - i <= 16) {
      // Short runs, the common case: insertion sort in place.
      for (std::size_t a = i + 1; a < j; ++a) {
        const uint32_t moving = order[a];
        const uint64_t key = nodePairKey(events[moving]);
        std::size_t b = a;
        for (; b > i && nodePairKey(events[order[b - 1]]) > key; --b) order[b] = order[b - 1];
        order[b] = moving;
      }
    } else {
      keyed.clear();
      for (std::size_t a = i; a < j; ++a) keyed.emplace_back(nodePairKey(events[order[a]]), order[a]);
      std::sort(keyed.begin(), keyed.end());
      for (std::size_t a = i; a < j; ++a) order[a] = keyed[a - i].second;
    }
    i = j;
  }
}

// Cuts [0, n) into about `parts` ranges whose cuts fall between different
// times, the time at position k being timeAt(k).
template <typename TimeAt>
std::vector<std::size_t> runCuts(std::size_t n, std::size_t parts, const TimeAt& timeAt) {
  std::vector<std::size_t> cut(parts + 1, n);
  cut[0] = 0;
  for (std::size_t p = 1; p < parts; ++p) {
    std::size_t at = std::max(cut[p - 1], n * p / parts);
    while (at > 0 && at < n && timeAt(at) == timeAt(at - 1)) ++at;
    cut[p] = at;
  }
  return cut;
}

// Lists of fewer events are put in order on one thread: handing out the
// parts would cost more than they take (primaryschool, 125,773 events, on 15
// threads of the worker pool: 3.2 ms on one thread, 1.4 ms in parts).
std::size_t partsFor(std::size_t n, unsigned threads) { return n < (std::size_t{1} << 14) ? 1 : std::max(1u, threads); }

// Whether `events` are in (time, node1, node2) order, each part on a thread of its own.
bool inOrder(const std::vector<TEvent>& events, unsigned threads) {
  const std::size_t parts = partsFor(events.size(), threads);
  std::vector<uint8_t> partInOrder(parts, 1);
  parallel::forEachRange(events.size(), parts, threads, [&](std::size_t part, std::size_t begin, std::size_t end) {
    // A part also checks the pair across its start.
    const auto first = events.begin() + static_cast<std::ptrdiff_t>(begin > 0 ? begin - 1 : 0);
    partInOrder[part] = std::is_sorted(first, events.begin() + static_cast<std::ptrdiff_t>(end), sort_events_pred{});
  });
  return std::all_of(partInOrder.begin(), partInOrder.end(), [](uint8_t yes) { return yes != 0; });
}

// Adds to counts[x] the number of entries of node x's list (an undirected
// event is in both nodes' lists) and sets `largest` to the largest node id.
// Parts of the events are counted on threads of their own, each into counts
// of its own, when those counts are small beside the events.
void countEntries(const std::vector<TEvent>& events, bool directed, unsigned threads, std::vector<std::size_t>& counts,
                  int32_t& largest) {
  const std::size_t n = events.size();
  const std::size_t nodes = counts.size();
  std::size_t parts = partsFor(n, threads);
  if (parts * nodes * sizeof(uint32_t) > n * sizeof(TEvent) / 8) parts = 1;
  std::vector<int32_t> largestOf(parts, 0);
  if (parts == 1) {
    for (const TEvent& e : events) {
      ++counts[static_cast<std::size_t>(e.node1)];
      if (!directed) ++counts[static_cast<std::size_t>(e.node2)];
      largest = std::max({largest, e.node1, e.node2});
    }
    return;
  }
  // 32 bits per part and node: a part holds fewer than 2^31 events.
  std::vector<std::vector<uint32_t>> partCounts(parts);
  parallel::forEachRange(n, parts, threads, [&](std::size_t part, std::size_t begin, std::size_t end) {
    std::vector<uint32_t>& mine = partCounts[part];
    mine.assign(nodes, 0);
    int32_t most = 0;
    for (std::size_t i = begin; i < end; ++i) {
      const TEvent& e = events[i];
      ++mine[static_cast<std::size_t>(e.node1)];
      if (!directed) ++mine[static_cast<std::size_t>(e.node2)];
      most = std::max({most, e.node1, e.node2});
    }
    largestOf[part] = most;
  });
  parallel::forEachRange(nodes, parts, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (const std::vector<uint32_t>& mine : partCounts) {
      for (std::size_t x = begin; x < end; ++x) counts[x] += mine[x];
    }
  });
  for (const int32_t most : largestOf) largest = std::max(largest, most);
}

// Positions of `events` in (time, node1, node2) order, for events out of time
// order. When the times span a range not much wider than the number of events,
// a counting sort by time leaves only the runs of equal times to order by node.
std::vector<uint32_t> sortedOrder(const std::vector<TEvent>& events, unsigned threads) {
  const std::size_t n = events.size();
  std::vector<uint32_t> order(n);
  const auto [first, last] = std::minmax_element(events.begin(), events.end(), sort_events_pred{});
  const int64_t base = first->time;
  const uint64_t range = static_cast<uint64_t>(last->time) - static_cast<uint64_t>(base);
  if (range < 2 * static_cast<uint64_t>(n)) {
    std::vector<uint32_t> start(static_cast<std::size_t>(range) + 2, 0);
    auto bucket = [&](const TEvent& e) {
      return static_cast<std::size_t>(static_cast<uint64_t>(e.time) - static_cast<uint64_t>(base));
    };
    for (const TEvent& e : events) ++start[bucket(e) + 1];
    for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
    for (std::size_t i = 0; i < n; ++i) order[start[bucket(events[i])]++] = static_cast<uint32_t>(i);
  } else {
    std::vector<std::pair<int64_t, uint32_t>> keyed(n);
    for (std::size_t i = 0; i < n; ++i) keyed[i] = {events[i].time, static_cast<uint32_t>(i)};
    std::sort(keyed.begin(), keyed.end());
    for (std::size_t i = 0; i < n; ++i) order[i] = keyed[i].second;
  }
  const std::vector<std::size_t> cut =
      runCuts(n, partsFor(n, threads), [&](std::size_t k) { return events[order[k]].time; });
  parallel::forEachTask(cut.size() - 1, threads, [&](std::size_t p) { sortTies(events, order, cut[p], cut[p + 1]); });
  return order;
}

// Rearranges `values` so that values[k] becomes the old values[order[k]],
// cycle by cycle, in place: the list is as large as the network.
void permute(std::vector<TEvent>& values, const std::vector<uint32_t>& order) {
  std::vector<bool> placed(values.size(), false);
  for (std::size_t start = 0; start < values.size(); ++start) {
    if (placed[start]) continue;
    const TEvent first = values[start];
    std::size_t at = start;
    for (;;) {
      placed[at] = true;
      const std::size_t from = order[at];
      if (from == start) {
        values[at] = first;
        break;
      }
      values[at] = values[from];
      at = from;
    }
  }
}

// Puts `events` in (time, node1, node2) order and returns, for each event's
// position before, the number of its distinct event in that order; sets
// `distinct` and, when some events have copies, `firstCopy` (the position of
// each distinct event's first copy, and the number of events at the end).
// Time-ordered input, the usual case, only has its runs of equal times
// ordered by node, each range of runs on a thread of its own.
std::vector<uint32_t> putInOrder(std::vector<TEvent>& events, unsigned threads, std::size_t& distinct,
                                 std::vector<uint32_t>& firstCopy) {
  const std::size_t n = events.size();
  std::vector<uint32_t> order;
  auto timeAt = [&](std::size_t k) { return events[k].time; };
  std::vector<std::size_t> cut;
  if (inOrder(events, threads)) {
    order = parallel::vectorTouchingPages<uint32_t>(n, threads);
    cut = runCuts(n, partsFor(n, threads), timeAt);
    parallel::forEachTask(cut.size() - 1, threads, [&](std::size_t p) {
      for (std::size_t k = cut[p]; k < cut[p + 1]; ++k) order[k] = static_cast<uint32_t>(k);
      sortTies(events, order, cut[p], cut[p + 1]);
      // The order stays within each run: rearrange run by run.
      std::vector<TEvent> run;
      for (std::size_t i = cut[p]; i < cut[p + 1];) {
        std::size_t j = i + 1;
        while (j < cut[p + 1] && events[j].time == events[i].time) ++j;
        if (j - i > 1) {
          run.assign(events.begin() + static_cast<std::ptrdiff_t>(i), events.begin() + static_cast<std::ptrdiff_t>(j));
          for (std::size_t k = i; k < j; ++k) events[k] = run[order[k] - i];
        }
        i = j;
      }
    });
  } else {
    order = sortedOrder(events, threads);
    permute(events, order);
    cut = runCuts(n, partsFor(n, threads), timeAt);
  }

  // Distinct events numbered range by range: count, then number from each
  // range's first number on.
  const std::size_t parts = cut.size() - 1;
  auto startsDistinct = [&](std::size_t k) { return k == 0 || !(events[k] == events[k - 1]); };
  std::vector<std::size_t> firstNumber(parts + 1, 0);
  parallel::forEachTask(parts, threads, [&](std::size_t p) {
    // Counted apart: the ranges' counts share cache lines.
    std::size_t starts = 0;
    for (std::size_t k = cut[p]; k < cut[p + 1]; ++k) starts += startsDistinct(k) ? 1u : 0u;
    firstNumber[p + 1] = starts;
  });
  for (std::size_t p = 0; p < parts; ++p) firstNumber[p + 1] += firstNumber[p];
  distinct = firstNumber[parts];
  if (distinct < n) {
    firstCopy.clear();
    parallel::resizeTouchingPages(firstCopy, distinct + 1, threads);
    firstCopy[distinct] = static_cast<uint32_t>(n);
  }
  std::vector<uint32_t> distinctOf = parallel::vectorTouchingPages<uint32_t>(n, threads);
  parallel::forEachTask(parts, threads, [&](std::size_t p) {
    // Events before the range's first distinct one continue the range before.
    auto u = static_cast<uint32_t>(firstNumber[p]) - 1;
    for (std::size_t k = cut[p]; k < cut[p + 1]; ++k) {
      if (startsDistinct(k)) {
        ++u;
        if (!firstCopy.empty()) firstCopy[u] = static_cast<uint32_t>(k);
      }
      distinctOf[order[k]] = u;
    }
  });
  return distinctOf;
}

}  // namespace

// Places the two ends of every loaded event, in load order, in the lists of
// their nodes. Writing straight to each node's place would miss the cache at
// almost every entry (as many write positions as nodes), so the entries go
// first to buckets of neighbouring nodes (a few thousand write positions),
// each bucket a contiguous part of the lists, and then within each bucket,
// now in cache, to their nodes' places. Both passes keep load order, and both
// run on several threads.
void NodeEventLists::fillLists(NodeEventLists& lists, const std::vector<TEvent>& events,
                               const std::vector<uint32_t>& distinctOf, bool directed, unsigned threads) {
  const std::vector<std::size_t>& listBegin = lists.listBegin_;
  auto& entries = lists.entries_;
  const std::size_t nodes = listBegin.size() - 1;
  const std::size_t total = entries.size();
  const std::size_t n = distinctOf.size();
  if (total == 0) return;

  // Buckets of neighbouring nodes with a bounded number of entries (a node
  // with more has a bucket of its own) and fewer than 2^16 nodes each.
  constexpr std::size_t kBucketNodes = std::size_t{1} << 16;
  const std::size_t target = std::max<std::size_t>(std::size_t{1} << 15, total / 4096 + 1);
  std::vector<uint32_t> bucketOf(nodes);
  std::vector<std::size_t> bucketFirstNode{0};
  for (std::size_t x = 0; x < nodes; ++x) {
    const std::size_t first = bucketFirstNode.back();
    if (x > first && (listBegin[x + 1] - listBegin[first] > target || x - first >= kBucketNodes)) {
      bucketFirstNode.push_back(x);
    }
    bucketOf[x] = static_cast<uint32_t>(bucketFirstNode.size() - 1);
  }
  const std::size_t buckets = bucketFirstNode.size();
  bucketFirstNode.push_back(nodes);

  // First pass: load-order ranges, each writing its share of every bucket
  // after the shares of the ranges before it.
  const unsigned workers = n < (std::size_t{1} << 20) ? 1u : std::max(1u, threads);
  std::vector<std::vector<std::size_t>> cursor(workers, std::vector<std::size_t>(buckets, 0));
  auto forEachEnd = [&](std::size_t begin, std::size_t end, auto&& visit) {
    for (std::size_t i = begin; i < end; ++i) {
      const uint32_t u = distinctOf[i];
      const TEvent& e = events[lists.firstCopyOf(u)];
      visit(e.node1, Entry{e.time, e.node2, 2 * u});
      if (!directed) visit(e.node2, Entry{e.time, e.node1, 2 * u + 1});
    }
  };
  if (workers > 1) {
    parallel::forEachRange(n, workers, workers, [&](std::size_t r, std::size_t begin, std::size_t end) {
      forEachEnd(begin, end, [&](int32_t node, const Entry&) { ++cursor[r][bucketOf[static_cast<std::size_t>(node)]]; });
    });
  }
  for (std::size_t b = 0; b < buckets; ++b) {
    std::size_t at = listBegin[bucketFirstNode[b]];
    for (unsigned r = 0; r < workers; ++r) {
      const std::size_t share = cursor[r][b];
      cursor[r][b] = at;
      at += share;
    }
  }
  // An entry's node, counted from its bucket's first node.
  std::vector<uint16_t> owner = parallel::vectorTouchingPages<uint16_t>(total, threads);
  parallel::forEachRange(n, workers, workers, [&](std::size_t r, std::size_t begin, std::size_t end) {
    std::vector<std::size_t>& next = cursor[r];
    forEachEnd(begin, end, [&](int32_t node, const Entry& entry) {
      const auto x = static_cast<std::size_t>(node);
      const uint32_t b = bucketOf[x];
      const std::size_t at = next[b]++;
      entries[at] = entry;
      owner[at] = static_cast<uint16_t>(x - bucketFirstNode[b]);
    });
  });

  // Second pass: within each bucket, each node's entries to its own place.
  parallel::forEachTask(buckets, threads, [&](std::size_t b) {
    const std::size_t firstNode = bucketFirstNode[b];
    const std::size_t endNode = bucketFirstNode[b + 1];
    const std::size_t begin = listBegin[firstNode];
    const std::size_t end = listBegin[endNode];
    if (endNode - firstNode < 2 || end - begin < 2) return;
    const std::vector<Entry> held(entries.begin() + static_cast<std::ptrdiff_t>(begin),
                                  entries.begin() + static_cast<std::ptrdiff_t>(end));
    std::vector<std::size_t> place(listBegin.begin() + static_cast<std::ptrdiff_t>(firstNode),
                                   listBegin.begin() + static_cast<std::ptrdiff_t>(endNode));
    for (std::size_t j = 0; j < held.size(); ++j) entries[place[owner[begin + j]]++] = held[j];
  });
}

void NodeEventLists::sizeLists(NodeEventLists& lists, const std::vector<TEvent>& events, bool directed,
                               std::size_t nodeLimit, unsigned threads) {
  lists.listBegin_.assign(nodeLimit + 1, 0);
  countEntries(events, directed, threads, lists.listBegin_, lists.largestNode_);
  std::size_t total = 0;
  for (std::size_t& begin : lists.listBegin_) {
    const std::size_t size = begin;
    begin = total;
    total += size;
  }
  lists.entries_.resize(total);
  // Successor searches read these entries at random: see adviseHugePages.
  adviseHugePages(lists.entries_.data(), total * sizeof(Entry));
}

NodeEventLists NodeEventLists::build(std::vector<TEvent>&& loaded, bool directed, std::size_t nodeLimit,
                                     unsigned threads, std::vector<TEvent>& events) {
  const std::size_t n = loaded.size();
  // Positions are held in 32 bits, and each distinct event has two ends.
  if (n >= (std::size_t{1} << 31)) throw std::length_error("too many events for one network");
  if (!directed) {
    parallel::forEachRange(n, partsFor(n, threads), threads, [&](std::size_t, std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        TEvent& e = loaded[i];
        if (e.node1 > e.node2) std::swap(e.node1, e.node2);
      }
    });
  }
  NodeEventLists lists;

  // The time-ordered list, and each loaded event's distinct event.
  events.swap(loaded);
  std::vector<TEvent>().swap(loaded);
  std::vector<uint32_t> distinctOf = putInOrder(events, threads, lists.distinctEvents_, lists.firstCopy_);

  // Per-node lists in load order: count, then place each loaded event with
  // per-node cursors, so every entry knows its distinct event by construction.
  sizeLists(lists, events, directed, nodeLimit, threads);
  fillLists(lists, events, distinctOf, directed, threads);
  if (directed) lists.distinctInLoadOrder_ = std::move(distinctOf);
  return lists;
}

NodeEventLists NodeEventLists::bothEndsOf(const NodeEventLists& directed, const std::vector<TEvent>& events,
                                          unsigned threads) {
  NodeEventLists lists;
  if (directed.listBegin_.empty()) return lists;
  lists.distinctEvents_ = directed.distinctEvents_;
  lists.firstCopy_ = directed.firstCopy_;
  sizeLists(lists, events, false, directed.nodeLimit(), threads);
  fillLists(lists, events, directed.distinctInLoadOrder_, false, threads);
  return lists;
}

NodeEventLists::NodeEventLists(const NodeEventLists& other)
    : listBegin_(other.listBegin_),
      entries_(other.entries_),
      distinctEvents_(other.distinctEvents_),
      largestNode_(other.largestNode_),
      firstCopy_(other.firstCopy_),
      distinctInLoadOrder_(other.distinctInLoadOrder_),
      edited_(other.edited_) {
  if (other.mapBuilt_.load(std::memory_order_acquire)) {
    map_ = std::make_unique<Map>(*other.map_);
    mapBuilt_.store(true, std::memory_order_release);
  }
}

NodeEventLists::NodeEventLists(NodeEventLists&& other) noexcept
    : listBegin_(std::move(other.listBegin_)),
      entries_(std::move(other.entries_)),
      distinctEvents_(other.distinctEvents_),
      largestNode_(other.largestNode_),
      firstCopy_(std::move(other.firstCopy_)),
      distinctInLoadOrder_(std::move(other.distinctInLoadOrder_)),
      map_(std::move(other.map_)),
      mapBuilt_(other.mapBuilt_.load(std::memory_order_acquire)),
      edited_(other.edited_) {
  other.mapBuilt_.store(false, std::memory_order_release);
}

NodeEventLists& NodeEventLists::operator=(const NodeEventLists& other) {
  if (this != &other) *this = NodeEventLists(other);
  return *this;
}

NodeEventLists& NodeEventLists::operator=(NodeEventLists&& other) noexcept {
  if (this == &other) return *this;
  listBegin_ = std::move(other.listBegin_);
  entries_ = std::move(other.entries_);
  distinctEvents_ = other.distinctEvents_;
  largestNode_ = other.largestNode_;
  firstCopy_ = std::move(other.firstCopy_);
  distinctInLoadOrder_ = std::move(other.distinctInLoadOrder_);
  map_ = std::move(other.map_);
  mapBuilt_.store(other.mapBuilt_.load(std::memory_order_acquire), std::memory_order_release);
  other.mapBuilt_.store(false, std::memory_order_release);
  edited_ = other.edited_;
  return *this;
}

const NodeEventLists::Map& NodeEventLists::map() const {
  if (!mapBuilt_.load(std::memory_order_acquire)) buildMap();
  return *map_;
}

NodeEventLists::Map& NodeEventLists::editableMap() {
  map();
  edited_ = true;
  return *map_;
}

void NodeEventLists::buildMap() const {
  std::lock_guard<std::mutex> lock(mapMutex_);
  if (mapBuilt_.load(std::memory_order_relaxed)) return;
  auto built = std::make_unique<Map>();
  for (std::size_t node = 0; node < nodeLimit(); ++node) {
    if (listBegin(node) == listEnd(node)) continue;
    std::vector<Pair>& list = built->emplace_hint(built->end(), static_cast<int32_t>(node), std::vector<Pair>())->second;
    list.reserve(listEnd(node) - listBegin(node));
    for (std::size_t at = listBegin(node); at < listEnd(node); ++at) list.emplace_back(entries_[at].time, entries_[at].other);
  }
  map_ = std::move(built);
  mapBuilt_.store(true, std::memory_order_release);
}
