#pragma once

// The per-thread counter of the merged-state engine (see merged_state_engine.h):
// it grows the states of the roots it is given, slot after slot, and takes
// and gives waiting states when threads share work.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "counting/count_types.h"
#include "counting/engine/block_schedule.h"
#include "counting/engine/checked_add.h"
#include "counting/engine/code_trie.h"
#include "counting/engine/counter_merge.h"
#include "counting/engine/stamped_array.h"
#include "counting/engine/state_table.h"
#include "counting/engine/step_mailboxes.h"
#include "counting/engine/work_sharing.h"
#include "encoding/graphlet_encoding.h"

namespace merged_state {

// The table of each slot from the one being processed on: a ring over the
// slots [first, first + capacity), grown when a successor lies past its end.
// Its size follows the slots within reach of the current one, not the number
// of slots of the network.
class SlotTables {
 public:
  static constexpr uint32_t kNoTable = UINT32_MAX;

  // Moves the ring's start to `slot`; every slot before it must have no table.
  void startAt(std::size_t slot) { first_ = slot; }
  // The table id of `slot` (at or after the start), or kNoTable.
  uint32_t get(std::size_t slot) const { return slot - first_ < ring_.size() ? ring_[slot & mask_] : kNoTable; }
  uint32_t& at(std::size_t slot) {
    if (slot - first_ >= ring_.size()) grow(slot - first_ + 1);
    return ring_[slot & mask_];
  }

 private:
  // Room for the slots of a short window; a longer one doubles it as needed.
  static constexpr std::size_t kInitialCapacity = 64;

  void grow(std::size_t needed) {
    std::size_t capacity = std::max(kInitialCapacity, 2 * ring_.size());
    while (capacity < needed) capacity *= 2;
    std::vector<uint32_t> bigger(capacity, kNoTable);
    for (std::size_t slot = first_; slot < first_ + ring_.size(); ++slot) {
      bigger[slot & (capacity - 1)] = ring_[slot & mask_];
    }
    ring_.swap(bigger);
    mask_ = capacity - 1;
  }

  std::vector<uint32_t> ring_;
  std::size_t mask_ = 0;
  std::size_t first_ = 0;
};

// Last-level graphlets grouped by their last event: its two node codes and
// whether it exchanged codes 1 and 2.
struct LastEventGroup {
  // One group per pair of node codes: graphlets of up to 16 nodes, in a table
  // of 2 x 17 x 17 entries that stays in cache; larger graphlets are rare.
  static constexpr uint32_t kMaxNodes = 16;
  static constexpr uint32_t kSide = kMaxNodes + 1;
  static constexpr uint32_t kCount = 2 * kSide * kSide;

  static uint32_t index(bool exchanged, uint32_t low, uint32_t high) {
    return ((exchanged ? kSide : 0) + low) * kSide + high;
  }
  static bool exchanged(uint32_t index) { return index >= kSide * kSide; }
};

// Whether a successor source counts directed graphlets: one that does says
// so with `static constexpr bool kDirected = true` and tells, with
// `sharedIsSource(successor)`, whether the node a successor shares with the
// current event is its source.
template <typename Source>
constexpr bool countsDirected() {
  if constexpr (requires { Source::kDirected; }) {
    return Source::kDirected;
  } else {
    return false;
  }
}

// The slot at which root `root` is seeded: its first, unless the source
// names another with `rootSlot(root)` (one of the root's own slots).
template <typename Source>
std::size_t rootSlotOf(const Source& source, std::size_t root) {
  if constexpr (requires { source.rootSlot(root); }) {
    return source.rootSlot(root);
  } else {
    return root * Source::kSlotsPerRoot;
  }
}

// Counts the graphlets rooted in a range of unique events. Holds its own code
// trie and tables, so threads share nothing but the successor source.
template <typename Source>
class BlockCounter : public CounterTables {
 public:
  BlockCounter(const Source& index, const evtmotif::CountOptions& options, uint32_t maxNodes,
               const GraphletPart& part = {})
      : index_(index),
        settings_(options),
        part_(part),
        stride_(maxNodes + 1),
        firstByOther_(index.maxNodeId() + 1),
        searchScratch_(index.makeScratch()),
        scratchKey_(maxNodes + 1),
        receivedKey_(maxNodes + 1) {
    trie.setDirected(kDirected);
    // A root's node1 is coded 1 and its node2 2: a directed root is its source first.
    rootCode_ = trie.child(CodeTrie::kEmptyCode, 1, 2);
  }

  // Graphlets whose codes can pass between threads as packed words (see
  // packedCode): at most 8 events below the last level, node codes below 16.
  static constexpr uint32_t kPackedEvents = 8;
  static bool codesPack(int32_t k_max, uint64_t maxNodes) {
    return k_max <= static_cast<int32_t>(kPackedEvents) + 1 && maxNodes <= 15;
  }

  // From now on this counter is thread `self` of threads that share time
  // steps through `mail`: it counts only the slots it owns, and sends the
  // states it extends to other threads' slots.
  void shareSteps(StepMailboxes& mail, unsigned self) {
    mail_ = &mail;
    self_ = self;
  }

  // Counts the states of this thread's slots of unique events [begin, end),
  // which share one time stamp, after seeding the roots among them; `parity`
  // alternates from step to step. Returns false, the step incomplete, when a
  // stop is requested.
  bool countStep(std::size_t begin, std::size_t end, unsigned parity, const std::stop_token& stop) {
    if (stop.stop_requested()) return false;
    parity_ = parity;
    for (unsigned to = 0; to < mail_->threads(); ++to) mail_->box(self_, to, parity_).clear();
    constexpr std::size_t slotsPerRoot = Source::kSlotsPerRoot;
    for (std::size_t slot = slotsPerRoot * begin; slot < slotsPerRoot * end; ++slot) {
      if (mail_->ownerOf(slot) != self_) continue;
      if (stop.stop_requested()) return false;
      tableOfSlot_.startAt(slot);
      if (slot == rootSlotOf(index_, slot / slotsPerRoot)) seedRoot(slot / slotsPerRoot);
      if (tableOfSlot_.get(slot) != kNoTable) processSlot(static_cast<uint32_t>(slot));
    }
    return true;
  }

  // Adds the states that thread `from` sent this one in the step just
  // counted to the tables of their slots, all of which lie in later steps.
  void receiveStates(unsigned from) {
    const std::size_t recordWords = stride_ + kRecordHeadWords - 1;
    const std::vector<uint32_t>& box = mail_->box(from, self_, parity_);
    for (std::size_t at = 0; at < box.size(); at += recordWords) {
      const uint32_t* record = box.data() + at;
      receivedKey_.setCode(unpackedCode(uint64_t{record[2]} << 32 | record[1]));
      for (uint32_t word = 1; word < stride_; ++word) receivedKey_.setNode(word, record[kRecordHeadWords + word - 1]);
      addWaiting(*tables_[tableFor(record[0])], receivedKey_.key(), uint64_t{record[4]} << 32 | record[3]);
    }
  }

  // Counts the graphlets whose root lies in unique events [begin, end).
  // `perRoot`, when given, is told of each root just before it is counted;
  // when it returns false, or a stop is requested, the block stops there,
  // its counts incomplete, and countBlock returns false.
  bool countBlock(std::size_t begin, std::size_t end, const evtmotif::ProgressCallback* perRoot,
                  const std::stop_token& stop) {
    pendingSlotsEnd_ = Source::kSlotsPerRoot * begin;
    return countSlots(
        Source::kSlotsPerRoot * begin, true,
        [&](std::size_t root) {
          if (root >= end) return false;
          if (perRoot != nullptr && !(*perRoot)(index_.firstEventOf(root), index_.firstEventOf(root + 1))) {
            stopped_ = true;
            return false;
          }
          return true;
        },
        stop);
  }

  // From now on this counter is thread `self` of threads that take work from
  // each other through `sharing`. With `smallTables` (threads that count
  // blocks of roots, each holding the states of whole windows), its tables
  // made from now on keep less memory (see StateTable::kLargestKeptSlotsShared);
  // threads that keep parts hold a share of each window's states and keep
  // the larger ones (primaryschool k 6 on 15 threads: 12 % slower with small ones).
  void shareWork(WorkSharing& sharing, unsigned self, bool smallTables) {
    sharing_ = &sharing;
    self_ = self;
    ownShare_ = &sharing.shares[self];
    if (smallTables) largestKeptSlots_ = StateTable::kLargestKeptSlotsShared;
  }
  // The count that shared work is over: this counter counts alone again.
  void stopSharingWork() {
    sharing_ = nullptr;
    ownShare_ = nullptr;
  }

  // Counts the roots of this thread's range in `sharing` (see shareWork), as
  // long as other threads leave them to it, and everything they grow.
  // Returns false when a stop is requested.
  bool countSharedBlock(const std::stop_token& stop) {
    RootRange& range = sharing_->shares[self_].roots;
    uint32_t next = 0;
    uint32_t end = 0;
    range.read(next, end);
    pendingSlotsEnd_ = Source::kSlotsPerRoot * next;
    return countSlots(
        Source::kSlotsPerRoot * next, true,
        [&](std::size_t root) {
          if (!range.claim(static_cast<uint32_t>(root))) return false;
          if (root % kRootsBetweenReports == 0 && sharing_->reportProgress && !sharing_->reportProgress()) {
            stopped_ = true;
            return false;
          }
          return true;
        },
        stop);
  }

  // Counts the waiting states that another thread gave this one (written by
  // splitWaitingStates) and everything they grow. Returns false when a stop
  // is requested.
  bool countGivenStates(std::vector<uint32_t>& given, const std::stop_token& stop) {
    if (given.empty()) return true;
    const uint32_t recordsEnd = given[0];
    std::vector<uint32_t>& codes = receivedCodes_;
    codes.resize(given[recordsEnd]);
    for (std::size_t at = recordsEnd + 1, number = 0; number < codes.size(); ++number) {
      const uint32_t events = given[at++];
      uint32_t code = CodeTrie::kEmptyCode;
      for (uint32_t e = 0; e < events; ++e, ++at) code = trie.child(code, given[at] & 0xFFFF, given[at] >> 16);
      codes[number] = code;
    }
    const uint32_t firstSlot = given[1];
    tableOfSlot_.startAt(firstSlot);
    pendingSlotsEnd_ = firstSlot;
    for (std::size_t at = 1; at < recordsEnd;) {
      const uint32_t slot = given[at];
      const uint64_t count = uint64_t{given[at + 2]} << 32 | given[at + 1];
      receivedKey_.setCode(codes[given[at + 3]]);
      at += 4;
      for (uint32_t word = 1; word < stride_; ++word, ++at) receivedKey_.setNode(word, given[at]);
      addWaiting(*tables_[tableFor(slot)], receivedKey_.key(), count);
    }
    // A gift can be large: its memory goes back before the states are counted.
    std::vector<uint32_t>().swap(given);
    return countSlots(firstSlot, false, [](std::size_t) { return false; }, stop);
  }

  // A thread asks for states only from a thread with at least this many
  // waiting: fewer cost about as much to hand over as to extend.
  static constexpr uint64_t kFewestStatesToGive = 16;

  // Threads that share work report the progress of the count every this many roots.
  static constexpr std::size_t kRootsBetweenReports = 256;

  // The part of the graphlets this counter keeps from now on (see GraphletPart).
  void setPart(const GraphletPart& part) { part_ = part; }

  // Whether a count stopped because the progress callback said so.
  bool stoppedByProgress() const { return stopped_; }

 private:
  static constexpr bool kDirected = countsDirected<Source>();
  static constexpr uint32_t kNoTable = SlotTables::kNoTable;
  // A successor's slot that another thread owns: its states are sent there.
  static constexpr uint32_t kOtherThread = kNoTable - 1;
  // A state sent to another thread: its slot, packed code and count (two
  // words each), then its node words.
  static constexpr std::size_t kRecordHeadWords = 5;

  // Visits the slots from `firstSlot` on in order, seeding each root while
  // `claim(root)` lets it (only while `withRoots`), until no root is claimed
  // and no table is left. Every state of a slot comes from an earlier slot,
  // so a slot is complete when its turn comes; a root is seeded just before
  // its own slot, so that states reaching it from earlier roots merge with it.
  template <typename Claim>
  bool countSlots(std::size_t firstSlot, bool withRoots, Claim claim, const std::stop_token& stop) {
    constexpr std::size_t slotsPerRoot = Source::kSlotsPerRoot;
    bool rootsLeft = withRoots;
    for (std::size_t slot = firstSlot;; ++slot) {
      if (stop.stop_requested()) return false;
      tableOfSlot_.startAt(slot);
      if (rootsLeft && slot % slotsPerRoot == 0) {
        rootsLeft = claim(slot / slotsPerRoot);
        if (stopped_) return false;
        if (rootsLeft) seedRoot(slot / slotsPerRoot);
      }
      if (!rootsLeft && slot >= pendingSlotsEnd_) break;
      if (sharing_ != nullptr) {
        answerSplitRequest(static_cast<uint32_t>(slot), kNoTable, 0);
        ownShare_->waitingStates.store(waitingStates_, std::memory_order_relaxed);
      }
      if (tableOfSlot_.get(slot) != kNoTable) processSlot(static_cast<uint32_t>(slot));
    }
    if (sharing_ != nullptr) answerSplitRequest(static_cast<uint32_t>(pendingSlotsEnd_), kNoTable, 0);
    return true;
  }

  // Answers the threads that ask for part of this thread's waiting states,
  // if some do: the states of the table `currentTable` of slot `slot` from
  // index `from` on, and those of every later slot (see splitWaitingStates).
  void answerSplitRequest(uint32_t slot, uint32_t currentTable, std::size_t from) {
    if (ownShare_->asked.load(std::memory_order_relaxed)) answerAskers(slot, currentTable, from);
  }

  [[gnu::noinline]] void answerAskers(uint32_t slot, uint32_t currentTable, std::size_t from) {
    WorkerShare& mine = *ownShare_;
    // An asker sets its bit, then the flag: a bit set after the bits are
    // taken here raises the flag again for the next time.
    mine.asked.store(false, std::memory_order_relaxed);
    askers_.clear();
    for (std::size_t word = 0; word < mine.askers.size(); ++word) {
      for (uint64_t bits = mine.askers[word].exchange(0, std::memory_order_acq_rel); bits != 0; bits &= bits - 1) {
        askers_.push_back(static_cast<unsigned>(64 * word + static_cast<std::size_t>(std::countr_zero(bits))));
      }
    }
    if (askers_.empty()) return;
    for (const unsigned asker : askers_) sharing_->shares[asker].givenStates.clear();
    if (waitingStates_ >= kFewestStatesToGive) splitWaitingStates(slot, currentTable, from);
    for (const unsigned asker : askers_) {
      WorkerShare& theirs = sharing_->shares[asker];
      theirs.givenPart = part_.subPart;
      theirs.givenRoot = mine.workRoot.load(std::memory_order_relaxed);
      theirs.answer.store(theirs.givenStates.empty() ? WorkerShare::kNothing : WorkerShare::kGiven);
      theirs.answer.notify_one();
    }
  }

  // Keeps a share of the waiting states and gives each asker another, about
  // equal. States merge only when their codes and nodes are equal, and then
  // so are the codes and nodes of their first L events, for every L: those
  // never change as a graphlet grows (the exchange of node codes 1 and 2
  // leaves a two-node code as it is, so the two nodes of such a prefix count
  // as a set). So the states are split by a hash of their first L events:
  // what each thread takes grows into states that the others' never merge
  // with, and no work is done twice. States of fewer events stay, as they may
  // grow into any share. L is the shortest prefix that splits the states
  // evenly enough: a burst grown from one root shares its first few events.
  //
  // What an asker gets, in its givenStates: the position of its code list,
  // then one record per state (its slot, its count in two words, the number
  // of its code in the list, its node words), then the code list (the number
  // of codes, then for each its number of events and the node-code pair of
  // each event, low code in the low half).
  void splitWaitingStates(uint32_t slot, uint32_t currentTable, std::size_t from) {
    ++splits_;
    // Visits every waiting state with its slot, table and index.
    auto forEachWaiting = [&](auto visit) {
      if (currentTable != kNoTable) {
        for (std::size_t i = from; i < tables_[currentTable]->size(); ++i) visit(slot, *tables_[currentTable], i);
      }
      for (std::size_t later = slot + (currentTable != kNoTable ? 1 : 0); later < pendingSlotsEnd_; ++later) {
        const uint32_t tableId = tableOfSlot_.get(later);
        if (tableId == kNoTable) continue;
        StateTable& table = *tables_[tableId];
        for (std::size_t i = 0; i < table.size(); ++i) visit(static_cast<uint32_t>(later), table, i);
      }
    };
    // The prefix is chosen on a sample: the shortest whose largest share is
    // at most a quarter above an equal share, else the one whose largest
    // share is smallest. (A bound of twice an equal share let one asker's
    // split keep everything: a burst's states share their first events.)
    const std::size_t every = std::max<uint64_t>(1, waitingStates_ / kSplitSample);
    std::size_t untilSample = 0;  // counted down: a division per state cost more than the rest of the pass
    samples_.clear();
    forEachWaiting([&](uint32_t, StateTable& table, std::size_t i) {
      if (table.multiplicity(i) == 0) return;
      if (untilSample == 0) {
        samples_.push_back(table.key(i));
        untilSample = every;
      }
      --untilSample;
    });
    const auto shares = static_cast<uint32_t>(askers_.size() + 1);
    uint32_t longest = 0;
    for (const StateKey key : samples_) longest = std::max<uint32_t>(longest, trie[key.code()].events);
    uint32_t chosen = 0;
    std::size_t smallestLargest = samples_.size();
    std::vector<std::size_t>& sizes = shareSizes_;
    for (uint32_t length = 1; length <= longest; ++length) {
      sizes.assign(shares, 0);
      for (const StateKey key : samples_) ++sizes[shareOf(key, length, shares)];
      const std::size_t largest = *std::max_element(sizes.begin(), sizes.end());
      if (largest < smallestLargest) {
        smallestLargest = largest;
        chosen = length;
      }
      if (4 * largest * shares <= 5 * samples_.size()) break;
    }
    if (chosen == 0) return;
    codeNumbers_.resize(askers_.size());
    codeLists_.resize(askers_.size());
    // Room for a little more than an equal share of the states in each gift
    // (records of four words and the node words), so that it is not copied as it grows.
    const std::size_t giftWords = (waitingStates_ / shares + 1) * (4 + stride_ - 1) * 5 / 4;
    for (std::size_t a = 0; a < askers_.size(); ++a) {
      codeNumbers_[a].assign(trie.size(), kNoTable);
      codeLists_[a].assign(1, 0);
      std::vector<uint32_t>& out = sharing_->shares[askers_[a]].givenStates;
      out.assign(1, 0);
      out.reserve(giftWords);
    }
    // The chosen prefix of each code, found once per code: a walk up the
    // trie for every state kept the askers waiting.
    prefixOfCode_.assign(trie.size(), kNoTable);
    auto prefixOf = [&](uint32_t code) {
      uint32_t& prefix = prefixOfCode_[code];
      if (prefix == kNoTable) prefix = prefixOfLength(code, chosen);
      return prefix;
    };
    forEachWaiting([&](uint32_t at, StateTable& table, std::size_t i) {
      if (table.multiplicity(i) == 0) return;
      const StateKey key = table.key(i);
      if (trie[key.code()].events < chosen) return;
      const uint32_t share = shareByPrefix(key, prefixOf(key.code()), shares);
      if (share != 0) giveState(at, table, i, share - 1);
    });
    for (std::size_t a = 0; a < askers_.size(); ++a) {
      std::vector<uint32_t>& out = sharing_->shares[askers_[a]].givenStates;
      if (out.size() == 1) {
        out.clear();
        continue;
      }
      out[0] = static_cast<uint32_t>(out.size());
      out.insert(out.end(), codeLists_[a].begin(), codeLists_[a].end());
    }
    // The maps by code id are as long as the trie, for every asker: at many
    // events they would hold megabytes between splits.
    std::vector<std::vector<uint32_t>>().swap(codeNumbers_);
    std::vector<std::vector<uint32_t>>().swap(codeLists_);
    std::vector<uint32_t>().swap(prefixOfCode_);
  }

  // The prefix that splits the waiting states is chosen on about this many of them.
  static constexpr uint64_t kSplitSample = 2048;

  // The share (0 to shares - 1) of state `key` by its first `length` events;
  // 0, the share kept, for a state of fewer events.
  uint32_t shareOf(StateKey key, uint32_t length, uint32_t shares) const {
    if (trie[key.code()].events < length) return 0;
    return shareByPrefix(key, prefixOfLength(key.code(), length), shares);
  }

  // The prefix of `length` events of code `code` (which has at least that many).
  uint32_t prefixOfLength(uint32_t code, uint32_t length) const {
    while (trie[code].events > length) code = trie[code].parent;
    return code;
  }

  // The share of state `key` by its prefix `prefixCode` (a code of at least one event).
  uint32_t shareByPrefix(StateKey key, uint32_t prefixCode, uint32_t shares) const {
    const uint64_t h = prefixNodesHash(key, prefixCode, uint64_t{prefixCode} << 32 | splits_);
    return static_cast<uint32_t>(((h >> 32) * shares) >> 32);
  }

  // A hash of `seed` and of the nodes of `prefixCode`, a prefix of the code
  // of state `key`: the first nodes of the state, those of a two-node prefix
  // as a set (the exchange of node codes 1 and 2 may swap them later).
  uint64_t prefixNodesHash(StateKey key, uint32_t prefixCode, uint64_t seed) const {
    const uint32_t nodes = trie[prefixCode].nodes;
    if (nodes <= 2) {
      const uint32_t a = key.node(1);
      const uint32_t b = nodes == 2 ? key.node(2) : a;
      return FlatHashMap<int>::mix(seed ^ (uint64_t{std::min(a, b)} << 32 | std::max(a, b)));
    }
    for (uint32_t nodeCode = 1; nodeCode <= nodes; ++nodeCode) seed = FlatHashMap<int>::mix(seed ^ key.node(nodeCode));
    return seed;
  }

  // Writes state i of `table` (at `slot`) to the gift of asker `a` and leaves
  // it with no graphlets here.
  void giveState(uint32_t slot, StateTable& table, std::size_t i, std::size_t a) {
    const StateKey key = table.key(i);
    const uint64_t count = table.multiplicity(i);
    uint32_t& number = codeNumbers_[a][key.code()];
    std::vector<uint32_t>& codes = codeLists_[a];
    if (number == kNoTable) {
      number = codes[0]++;
      const std::size_t eventsAt = codes.size();
      codes.push_back(0);
      for (uint32_t code = key.code(); code != CodeTrie::kEmptyCode; code = trie[code].parent) {
        codes.push_back(uint32_t{trie[code].low} | uint32_t{trie[code].high} << 16);
      }
      codes[eventsAt] = static_cast<uint32_t>(codes.size() - eventsAt - 1);
      std::reverse(codes.begin() + static_cast<std::ptrdiff_t>(eventsAt) + 1, codes.end());
    }
    std::vector<uint32_t>& out = sharing_->shares[askers_[a]].givenStates;
    out.insert(out.end(), {slot, static_cast<uint32_t>(count), static_cast<uint32_t>(count >> 32), number});
    out.insert(out.end(), key.words() + 1, key.words() + stride_);
    table.setMultiplicity(i, 0);
    --waitingStates_;
  }

  static constexpr std::size_t kStatesBetweenRequests = 64;

  // Adds to a table and keeps the number of waiting states.
  [[gnu::always_inline]] void addWaiting(StateTable& table, StateKey key, uint64_t count) {
    if (table.add(key, count, overflowed)) ++waitingStates_;
  }

  // Whether this counter keeps state `key` (see GraphletPart), whose code has
  // part_.prefixEvents events: by the events of its code and its nodes, as
  // every process and thread sees them (the two nodes of a two-node code as a
  // set). The hash picks a part, and what is left of it a share within it.
  bool keeps(StateKey key) {
    for (auto code = static_cast<uint32_t>(pathHashes_.size()); code < trie.size(); ++code) {
      const CodeTrie::Code& c = trie[code];
      const uint64_t parent = code == CodeTrie::kEmptyCode ? 0x243F6A8885A308D3ULL : pathHashes_[c.parent];
      pathHashes_.push_back(FlatHashMap<int>::mix(parent ^ (uint64_t{c.low} << 32 | c.high)));
    }
    const uint64_t h = prefixNodesHash(key, key.code(), pathHashes_[key.code()]);
    const uint64_t scaled = (h >> 32) * part_.parts;
    if ((scaled >> 32) != part_.part) return false;
    return (((scaled & 0xFFFFFFFFu) * part_.subParts) >> 32) == part_.subPart;
  }

  // Seeds root `root` (a unique event) as a state at its first slot.
  void seedRoot(std::size_t root) {
    const auto [node1, node2] = index_.rootNodes(root);
    scratchKey_.clear();
    // A self loop is a one-node graphlet whose code writes that node twice.
    scratchKey_.setCode(node1 == node2 ? trie.child(CodeTrie::kEmptyCode, 1, 1) : rootCode_);
    scratchKey_.setNode(1, node1);
    if (node1 != node2) scratchKey_.setNode(2, node2);
    if (part_.splits() && part_.prefixEvents == 1 && !keeps(scratchKey_.key())) return;
    const auto slot = static_cast<uint32_t>(rootSlotOf(index_, root));
    addWaiting(*tables_[tableFor(slot)], scratchKey_.key(), index_.copiesOf(root));
  }

  // Code `id` as one word that any thread's trie can read back: the node-code
  // pair of its i-th event in byte i (low code in the low half), 0 after the
  // last event. Only for codes that codesPack admits; the codes of the last
  // level, which may have a ninth event, are never sent and pack as 0.
  uint64_t packedCode(uint32_t id) {
    for (auto code = static_cast<uint32_t>(packedCodes_.size()); code < trie.size(); ++code) {
      const CodeTrie::Code& c = trie[code];
      const bool packs = code != CodeTrie::kEmptyCode && c.events <= kPackedEvents;
      const uint64_t pair = uint64_t{c.low} | uint64_t{c.high} << 4;
      packedCodes_.push_back(packs ? packedCodes_[c.parent] | pair << (8 * (uint32_t{c.events} - 1)) : 0);
    }
    return packedCodes_[id];
  }

  uint32_t unpackedCode(uint64_t packed) {
    uint32_t id = CodeTrie::kEmptyCode;
    for (; packed != 0; packed >>= 8) id = trie.child(id, packed & 15, (packed >> 4) & 15);
    return id;
  }

  // Writes state `key` with `count` graphlets at `slot` to the box of the slot's owner.
  void sendState(uint32_t slot, StateKey key, uint64_t count) {
    std::vector<uint32_t>& box = mail_->box(self_, mail_->ownerOf(slot), parity_);
    const uint64_t packed = packedCode(key.code());
    box.insert(box.end(), {slot, static_cast<uint32_t>(packed), static_cast<uint32_t>(packed >> 32),
                           static_cast<uint32_t>(count), static_cast<uint32_t>(count >> 32)});
    box.insert(box.end(), key.words() + 1, key.words() + stride_);
  }

  uint32_t tableFor(uint32_t slot) {
    uint32_t& id = tableOfSlot_.at(slot);
    if (id == kNoTable) {
      if (freeTables_.empty()) {
        id = static_cast<uint32_t>(tables_.size());
        tables_.push_back(std::make_unique<StateTable>(stride_, largestKeptSlots_));
      } else {
        id = freeTables_.back();
        freeTables_.pop_back();
      }
      pendingSlotsEnd_ = std::max<std::size_t>(pendingSlotsEnd_, std::size_t{slot} + 1);
    }
    return id;
  }

  void addCount(uint64_t& total, uint64_t count) { addChecked(total, count, overflowed); }

  // Adds `count` graphlets in state `key` to the code and orbit counts.
  void countState(StateKey key, uint64_t count) {
    const uint32_t code = key.code();
    if (!part_.countsShortGraphlets() && trie[code].events < part_.prefixEvents) return;
    if (codeCounts.size() <= code) codeCounts.resize(trie.size(), 0);
    addCount(codeCounts[code], count);
    if (!settings_.orbits) return;
    const uint32_t nodes = trie[code].nodes;
    for (uint32_t nodeCode = 1; nodeCode <= nodes; ++nodeCode) {
      orbitCounts.add(key.node(nodeCode), trie.orbitId(code, nodeCode), count, overflowed);
    }
  }

  void processSlot(uint32_t slot) {
    uint32_t& slotTable = tableOfSlot_.at(slot);
    const uint32_t tableId = slotTable;
    slotTable = kNoTable;
    StateTable& table = *tables_[tableId];

    bool successorsFound = false;
    bool targetsFound = false;
    for (std::size_t i = 0; i < table.size(); ++i) {
      // A thread that asks for work waits for the answer: ask often enough
      // that a slot of many states does not keep it waiting long.
      if (sharing_ != nullptr && i % kStatesBetweenRequests == 0) {
        answerSplitRequest(slot, tableId, i);
        ownShare_->waitingStates.store(waitingStates_, std::memory_order_relaxed);
      }
      const StateKey key = table.key(i);
      const uint64_t count = table.multiplicity(i);
      if (count == 0) continue;  // given to another thread
      ++statesVisited;
      --waitingStates_;
      countState(key, count);
      const auto events = static_cast<int64_t>(trie[key.code()].events);
      if (events >= settings_.k_max) continue;
      if (!successorsFound) {
        successors_.clear();
        index_.successors(slot, successors_, searchScratch_);
        indexSuccessorsByOtherNode();
        successorsFound = true;
      }
      // Graphlets that reach the event limit are counted on the spot: they
      // grow no further, so they need no table.
      const bool lastLevel = events + 1 >= settings_.k_max;
      if (!lastLevel && !targetsFound) {
        targets_.resize(successors_.size());
        for (std::size_t j = 0; j < successors_.size(); ++j) {
          const uint32_t next = successors_[j].slot;
          targets_[j] = mail_ == nullptr || mail_->ownerOf(next) == self_ ? tableFor(next) : kOtherThread;
        }
        targetsFound = true;
      }
      extend(key, count, lastLevel);
    }
    table.clear();
    freeTables_.push_back(tableId);
  }

  // Passes `count` graphlets in state `key` on to every admitted successor.
  void extend(StateKey key, uint64_t count, bool lastLevel) {
    const uint32_t nodes = trie[key.code()].nodes;
    // Graphlets of the last level that differ only in a new node share their
    // code and the orbits of all other nodes: those are counted once per
    // group, the new node's orbit per graphlet.
    const bool grouped = lastLevel && stride_ <= LastEventGroup::kMaxNodes + 1;
    if (static_cast<int64_t>(nodes) < settings_.n_max) {
      for (std::size_t i = 0; i < successors_.size(); ++i) extendBy(key, nodes, i, count, lastLevel, grouped);
    } else {
      // At the node limit only successors whose other node is already in the
      // graphlet are admitted: look those up instead of trying every successor.
      for (uint32_t nodeCode = 1; nodeCode <= nodes; ++nodeCode) {
        const uint32_t node = key.node(nodeCode);
        if (node >= firstByOther_.size() || !firstByOther_.contains(node)) continue;
        for (uint32_t i = firstByOther_.at(node); i != kNoSuccessor; i = nextByOther_[i]) {
          extendBy(key, nodes, i, count, lastLevel, grouped);
        }
      }
    }
    if (grouped) countLastLevelGroups(key, nodes);
  }

  // Counts the groups gathered by extendBy for state `key` and empties them.
  void countLastLevelGroups(StateKey key, uint32_t nodes) {
    if (codeCounts.size() < trie.size()) codeCounts.resize(trie.size(), 0);
    for (std::size_t touched = 0; touched < touchedCount_; ++touched) {
      const uint32_t group = touchedGroups_[touched];
      const uint64_t count = groupCount_[group];
      const uint32_t code = groupCode_[group];
      groupCount_[group] = 0;
      addCount(codeCounts[code], count);
      if (!settings_.orbits) continue;
      const bool exchanged = LastEventGroup::exchanged(group);
      for (uint32_t nodeCode = 1; nodeCode <= nodes; ++nodeCode) {
        const uint32_t position = exchanged ? exchangedCode(nodeCode) : nodeCode;
        orbitCounts.add(key.node(nodeCode), trie.orbitId(code, position), count, overflowed);
      }
    }
    touchedCount_ = 0;
  }

  // Chains the current successors by their other node, so that a graphlet at
  // the node limit finds the few it may take without trying all of them.
  void indexSuccessorsByOtherNode() {
    firstByOther_.clear();
    nextByOther_.resize(successors_.size());
    for (std::size_t i = successors_.size(); i-- > 0;) {
      const auto node = static_cast<std::size_t>(successors_[i].other);
      nextByOther_[i] = firstByOther_.contains(node) ? firstByOther_.at(node) : kNoSuccessor;
      firstByOther_.set(node, static_cast<uint32_t>(i));
    }
  }

  // Extends state `key` (of `nodes` nodes) by successor `i`, if admitted.
  void extendBy(StateKey key, uint32_t nodes, std::size_t i, uint64_t count, bool lastLevel, bool grouped) {
    const auto shared = static_cast<uint32_t>(successors_[i].shared);
    const auto other = static_cast<uint32_t>(successors_[i].other);
    uint32_t sharedCode = 0;
    uint32_t otherCode = 0;
    for (uint32_t nodeCode = 1; nodeCode <= nodes; ++nodeCode) {
      if (key.node(nodeCode) == shared) sharedCode = nodeCode;
      if (key.node(nodeCode) == other) otherCode = nodeCode;
    }
    // A new node is admitted only below the node limit.
    const bool newNode = otherCode == 0;
    if (newNode && static_cast<int64_t>(nodes) >= settings_.n_max) return;
    bool exchanged = false;
    if (newNode) otherCode = nodes + 1;
    // The event's pair of codes: smaller first, or, directed, its source's first
    // (a directed code keeps its codes: only an unoriented first event needs the exchange).
    uint32_t low = 0;
    uint32_t high = 0;
    if constexpr (kDirected) {
      const bool sharedIsSource = Source::sharedIsSource(successors_[i]);
      low = sharedIsSource ? sharedCode : otherCode;
      high = sharedIsSource ? otherCode : sharedCode;
    } else {
      if (newNode) {
        exchanged = exchangesFirstTwoCodes(sharedCode, otherCode, true);
        if (exchanged) sharedCode = exchangedCode(sharedCode);
      }
      low = std::min(sharedCode, otherCode);
      high = std::max(sharedCode, otherCode);
    }
    if (grouped) {
      // A group's code is the same for every successor of this state that falls in it: look it up once.
      const uint32_t group = LastEventGroup::index(exchanged, low, high);
      if (groupCount_[group] == 0) {
        touchedGroups_[touchedCount_++] = group;
        groupCode_[group] = trie.child(key.code(), low, high);
      }
      const uint32_t code = groupCode_[group];
      addCount(groupCount_[group], count);
      if (newNode && settings_.orbits) {
        orbitCounts.add(other, trie.orbitId(code, otherCode), count, overflowed);
      }
      return;
    }
    const uint32_t code = trie.child(key.code(), low, high);
    scratchKey_.assign(code, key);
    if (newNode) scratchKey_.setNode(otherCode, other);
    if (exchanged) scratchKey_.exchangeFirstTwoNodes();
    if (part_.splits() && trie[code].events == part_.prefixEvents && !keeps(scratchKey_.key())) {
      return;
    }
    if (lastLevel) {
      countState(scratchKey_.key(), count);
    } else if (targets_[i] == kOtherThread) {
      sendState(successors_[i].slot, scratchKey_.key(), count);
    } else {
      addWaiting(*tables_[targets_[i]], scratchKey_.key(), count);
    }
  }

  const Source& index_;
  const evtmotif::CountOptions& settings_;
  GraphletPart part_;
  std::vector<uint64_t> pathHashes_;  // by code id: a hash of its events that any process gives it
  uint32_t stride_;
  uint32_t rootCode_ = 0;
  SlotTables tableOfSlot_;
  std::vector<std::unique_ptr<StateTable>> tables_;  // by table id; a table stays where it is as they grow
  std::vector<uint32_t> freeTables_;
  std::size_t largestKeptSlots_ = StateTable::kLargestKeptSlots;  // of the tables made from now on
  std::size_t pendingSlotsEnd_ = 0;  // no slot from here on holds a table
  std::vector<typename Source::Successor> successors_;
  std::vector<uint32_t> targets_;
  static constexpr uint32_t kNoSuccessor = UINT32_MAX;
  StampedArray<uint32_t> firstByOther_;  // per node id: its first successor of the current slot
  std::vector<uint32_t> nextByOther_;    // per successor: the next one with the same other node
  typename Source::Scratch searchScratch_;
  std::vector<uint64_t> groupCount_ = std::vector<uint64_t>(LastEventGroup::kCount, 0);
  std::vector<uint32_t> groupCode_ = std::vector<uint32_t>(LastEventGroup::kCount, 0);
  std::vector<uint32_t> touchedGroups_ = std::vector<uint32_t>(LastEventGroup::kCount, 0);
  std::size_t touchedCount_ = 0;
  StateKeyBuilder scratchKey_;
  StepMailboxes* mail_ = nullptr;  // set when threads share time steps
  WorkSharing* sharing_ = nullptr;  // set when threads take work from each other
  WorkerShare* ownShare_ = nullptr;  // this thread's in sharing_, looked up at every slot
  uint64_t waitingStates_ = 0;      // states in the tables, not yet extended
  std::vector<StateKey> samples_;  // waiting states that choose how to split them
  std::vector<unsigned> askers_;
  std::vector<std::size_t> shareSizes_;
  std::vector<std::vector<uint32_t>> codeNumbers_;  // per asker: by code id, its number in the gift
  std::vector<std::vector<uint32_t>> codeLists_;    // per asker: the gift's code list
  std::vector<uint32_t> receivedCodes_;             // by number in a gift received: code id
  std::vector<uint32_t> prefixOfCode_;              // by code id: its prefix that splits the states
  uint32_t splits_ = 0;             // requests for states answered with some
  bool stopped_ = false;            // the progress callback stopped the count
  unsigned self_ = 0;
  unsigned parity_ = 0;
  std::vector<uint64_t> packedCodes_;  // by code id
  StateKeyBuilder receivedKey_;
};

}  // namespace merged_state
