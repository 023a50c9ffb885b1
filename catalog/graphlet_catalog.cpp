#include "catalog/graphlet_catalog.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

#include "encoding/graphlet_encoding.h"

namespace {

bool stateLess(const CatalogState& a, const CatalogState& b) {
  const int order = a.code.compare(b.code);
  if (order != 0) return order < 0;
  return std::tie(a.events, a.nodes, a.lastLow, a.lastHigh) <
         std::tie(b.events, b.nodes, b.lastLow, b.lastHigh);
}

// Sorts by code and drops repeated states.
void compact(std::vector<CatalogState>& states) {
  std::sort(states.begin(), states.end(), stateLess);
  states.erase(std::unique(states.begin(), states.end()), states.end());
}

struct CodeTally {
  std::size_t codes = 0;
  std::size_t bytes = 0;
};

// Distinct codes of a compacted level and their total length. States with
// equal codes stand next to each other.
CodeTally tallyCodes(const std::vector<CatalogState>& states) {
  CodeTally tally;
  for (std::size_t i = 0; i < states.size(); ++i) {
    if (i > 0 && states[i].code == states[i - 1].code) continue;
    ++tally.codes;
    tally.bytes += states[i].code.size();
  }
  return tally;
}

GraphletCatalog refused(CatalogStatus status) {
  GraphletCatalog catalog;
  catalog.status = status;
  return catalog;
}

// One way to extend a state: the text the event appends to the code and the
// state's new node count and last event.
struct CatalogStep {
  std::string appended;
  int32_t nodes;
  int32_t lastLow;
  int32_t lastHigh;
};

// The extensions of any state with `nodes` nodes whose last event joined
// codes lastLow and lastHigh. Any graphlet in such a state is, up to
// renaming, one whose node ids are its node codes, and the encoder gives
// renamed graphlets the same codes; it only appends to the code text, so the
// steps do not depend on the code so far. A directed event may go either way.
std::vector<CatalogStep> stepsFrom(int32_t nodes, int32_t lastLow, int32_t lastHigh, int32_t n_max, bool directed) {
  encoding_nodeCodes prefix;
  for (int32_t code = 1; code <= nodes; ++code) prefix.nodeCodes.emplace(code, code);

  std::vector<CatalogStep> steps;
  // A successor brings at most one new node, and only below the node limit.
  const int32_t candidates = nodes < n_max ? nodes + 1 : nodes;
  for (const int32_t touched : {lastLow, lastHigh}) {
    for (int32_t other = 1; other <= candidates; ++other) {
      if (other == touched) continue;
      // The events between the last event's two nodes are taken once.
      if (touched == lastHigh && other == lastLow) continue;
      if (!directed) {
        const encoding_nodeCodes extended = encodeGraphletFromPrefix(prefix, TEvent{0, touched, other});
        const int32_t touchedCode = extended.nodeCodes.at(touched);
        const int32_t otherCode = extended.nodeCodes.at(other);
        steps.push_back(CatalogStep{extended.encoding, static_cast<int32_t>(extended.nodeCodes.size()),
                                    std::min(touchedCode, otherCode), std::max(touchedCode, otherCode)});
        continue;
      }
      for (const TEvent event : {TEvent{0, touched, other}, TEvent{0, other, touched}}) {
        const encoding_nodeCodes extended = encodeDirectedGraphletFromPrefix(prefix, event);
        steps.push_back(CatalogStep{extended.encoding, static_cast<int32_t>(extended.nodeCodes.size()),
                                    extended.nodeCodes.at(event.node1), extended.nodeCodes.at(event.node2)});
      }
    }
  }
  return steps;
}

// The steps of every kind of state met in one build, worked out once each.
class StepTable {
 public:
  StepTable(int32_t n_max, bool directed) : n_max_(n_max), directed_(directed) {}

  const std::vector<CatalogStep>& from(const CatalogState& state) {
    auto [entry, added] = steps_.try_emplace(std::tuple(state.nodes, state.lastLow, state.lastHigh));
    if (added) entry->second = stepsFrom(state.nodes, state.lastLow, state.lastHigh, n_max_, directed_);
    return entry->second;
  }

 private:
  int32_t n_max_;
  bool directed_;
  std::map<std::tuple<int32_t, int32_t, int32_t>, std::vector<CatalogStep>> steps_;
};

void appendChildren(const CatalogState& state, const std::vector<CatalogStep>& steps,
                    std::vector<CatalogState>& children) {
  for (const CatalogStep& step : steps) {
    std::string code;
    code.reserve(state.code.size() + step.appended.size());
    code += state.code;
    code += step.appended;
    children.push_back(CatalogState{std::move(code), state.events + 1, step.nodes, step.lastLow, step.lastHigh});
  }
}

// Whether the catalog surely passes a limit, judged without building it. The
// codes of at most nine nodes are a part of every catalog, and since each of
// their events writes two characters, distinct partial graphlets never grow
// into equal codes. So their number follows from how many graphlets of each
// node count there are: a graphlet of m nodes has 2m - 3 extensions between
// its nodes (the last event again, or one of its two nodes with any of the
// m - 2 others) and, below the node limit, two that add a node, which are one
// code when m is 2 (the exchange of codes 1 and 2 makes them equal). Directed,
// each of those events goes either way, and the four that add a node differ.
std::optional<CatalogStatus> surelyPastLimits(int32_t maxEvents, int32_t n_max, const CatalogLimits& limits,
                                              bool directed) {
  constexpr int32_t kWidestSingleDigit = 9;
  const int32_t nodeLimit = std::clamp<int32_t>(n_max, 2, kWidestSingleDigit);
  // Counts stop growing once past `cap`; only whether they pass it matters.
  const auto multiplyAdd = [](std::size_t total, std::size_t count, std::size_t factor, std::size_t cap) {
    std::size_t product = 0;
    if (__builtin_mul_overflow(count, factor, &product) || __builtin_add_overflow(total, product, &total)) {
      return cap;
    }
    return std::min(total, cap);
  };
  const std::size_t codeCap = std::max(limits.maxCodes, limits.maxCodes + 1);
  const std::size_t byteCap = std::max(limits.maxCodeBytes, limits.maxCodeBytes + 1);
  std::array<std::size_t, kWidestSingleDigit + 1> byNodes{};
  byNodes[2] = 1;
  std::size_t codes = 0;
  std::size_t bytes = 0;
  for (int32_t events = 1; events <= maxEvents; ++events) {
    if (events > 1) {
      std::array<std::size_t, kWidestSingleDigit + 1> grown{};
      for (int32_t m = 2; m <= nodeLimit; ++m) {
        const auto index = static_cast<std::size_t>(m);
        const std::size_t ways = directed ? 2 : 1;
        grown[index] = multiplyAdd(grown[index], byNodes[index], ways * static_cast<std::size_t>(2 * m - 3), codeCap);
        if (m < nodeLimit) {
          const std::size_t adding = directed ? 4 : m == 2 ? 1 : 2;
          grown[index + 1] = multiplyAdd(grown[index + 1], byNodes[index], adding, codeCap);
        }
      }
      byNodes = grown;
    }
    std::size_t levelCodes = 0;
    for (const std::size_t count : byNodes) levelCodes = multiplyAdd(levelCodes, count, 1, codeCap);
    codes = multiplyAdd(codes, levelCodes, 1, codeCap);
    if (codes > limits.maxCodes) return CatalogStatus::kTooManyCodes;
    bytes = multiplyAdd(bytes, levelCodes, 2 * static_cast<std::size_t>(events), byteCap);
    if (bytes > limits.maxCodeBytes) return CatalogStatus::kTooManyBytes;
  }
  return std::nullopt;
}

}  // namespace

CatalogState catalogRoot(bool directed) {
  const encoding_nodeCodes root = directed ? encodeDirectedGraphletFromPrefix(encoding_nodeCodes{}, TEvent{0, 1, 2})
                                           : encodeGraphletFromPrefix(encoding_nodeCodes{}, TEvent{0, 1, 2});
  return CatalogState{root.encoding, 1, static_cast<int32_t>(root.nodeCodes.size()),
                      root.nodeCodes.at(1), root.nodeCodes.at(2)};
}

void extendCatalogState(const CatalogState& state, int32_t n_max, std::vector<CatalogState>& children,
                        bool directed) {
  appendChildren(state, stepsFrom(state.nodes, state.lastLow, state.lastHigh, n_max, directed), children);
}

GraphletCatalog buildGraphletCatalog(int32_t k_max, int32_t n_max, const CatalogLimits& limits, bool directed) {
  const int32_t maxEvents = std::max<int32_t>(k_max, 1);
  // Every number of events up to k_max has at least one code.
  if (static_cast<std::size_t>(maxEvents) > limits.maxCodes) return refused(CatalogStatus::kTooManyCodes);
  if (const auto status = surelyPastLimits(maxEvents, n_max, limits, directed)) return refused(*status);

  GraphletCatalog catalog;
  StepTable steps(n_max, directed);
  std::size_t bytes = 0;
  std::vector<CatalogState> level{catalogRoot(directed)};
  for (int32_t events = 1;; ++events) {
    // `level` is compacted: its codes are in byte order, equal codes adjacent.
    const CodeTally tally = tallyCodes(level);
    if (tally.codes > limits.maxCodes - catalog.graphlets.size()) return refused(CatalogStatus::kTooManyCodes);
    if (tally.bytes > limits.maxCodeBytes - bytes) return refused(CatalogStatus::kTooManyBytes);
    bytes += tally.bytes;

    std::vector<CatalogState> next;
    if (events < maxEvents) {
      // The next level is compacted whenever it outgrows what could still be
      // admitted by a margin, so a catalog past its limits is refused without
      // first being built in full.
      const std::size_t codeBudget = limits.maxCodes - catalog.graphlets.size() - tally.codes;
      const std::size_t byteBudget = limits.maxCodeBytes - bytes;
      const std::size_t stateMargin = std::max<std::size_t>(codeBudget / 8, 4096);
      const std::size_t byteMargin = std::max<std::size_t>(byteBudget / 8, 1 << 16);
      std::size_t compactAtStates = codeBudget + stateMargin;
      std::size_t compactAtBytes = byteBudget + byteMargin;
      std::size_t nextBytes = 0;
      bool sorted = true;
      for (const CatalogState& state : level) {
        const std::size_t first = next.size();
        appendChildren(state, steps.from(state), next);
        std::sort(next.begin() + static_cast<std::ptrdiff_t>(first), next.end(), stateLess);
        // Parents come in byte order, so their children mostly do too.
        if (first > 0 && first < next.size() && stateLess(next[first], next[first - 1])) sorted = false;
        for (std::size_t i = first; i < next.size(); ++i) nextBytes += next[i].code.size();
        if (next.size() >= compactAtStates || nextBytes >= compactAtBytes) {
          compact(next);
          sorted = true;
          const CodeTally sofar = tallyCodes(next);
          if (sofar.codes > codeBudget) return refused(CatalogStatus::kTooManyCodes);
          if (sofar.bytes > byteBudget) return refused(CatalogStatus::kTooManyBytes);
          nextBytes = 0;
          for (const CatalogState& child : next) nextBytes += child.code.size();
          // States that share a code are kept apart; they must not make
          // every later parent compact again.
          compactAtStates = std::max(compactAtStates, next.size() + stateMargin);
          compactAtBytes = std::max(compactAtBytes, nextBytes + byteMargin);
        }
      }
      if (sorted) {
        next.erase(std::unique(next.begin(), next.end()), next.end());
      } else {
        compact(next);
      }
    }

    const std::size_t levelStart = catalog.graphlets.size();
    for (CatalogState& state : level) {
      if (catalog.graphlets.size() > levelStart && catalog.graphlets.back().code == state.code) continue;
      catalog.graphlets.push_back(CatalogGraphlet{std::move(state.code), state.events, state.nodes, directed});
    }
    if (next.empty()) break;
    level = std::move(next);
  }
  return catalog;
}

bool isCatalogCode(const std::string& code, int32_t k_max, int32_t n_max, bool directed) {
  const int32_t maxEvents = std::max<int32_t>(k_max, 1);
  auto begins = [&code](const std::string& prefix) {
    return prefix.size() <= code.size() && code.compare(0, prefix.size(), prefix) == 0;
  };
  std::vector<CatalogState> open;
  if (CatalogState root = catalogRoot(directed); begins(root.code)) open.push_back(std::move(root));
  std::vector<CatalogState> children;
  while (!open.empty()) {
    const CatalogState state = std::move(open.back());
    open.pop_back();
    if (state.code == code) return true;
    if (state.events >= maxEvents) continue;
    children.clear();
    extendCatalogState(state, n_max, children, directed);
    for (CatalogState& child : children) {
      if (begins(child.code)) open.push_back(std::move(child));
    }
  }
  return false;
}

int32_t catalogOrbitsOf(const CatalogGraphlet& graphlet) {
  return graphlet.nodes == 2 && !graphlet.directed ? 1 : graphlet.nodes;
}

std::string catalogOrbitKey(const CatalogGraphlet& graphlet, int32_t position) {
  return graphlet.directed ? directedOrbitKey(graphlet.code, position) : orbitKey(graphlet.code, position, graphlet.nodes);
}

std::size_t catalogOrbitCount(const std::vector<CatalogGraphlet>& graphlets) {
  std::size_t orbits = 0;
  for (const CatalogGraphlet& graphlet : graphlets) orbits += static_cast<std::size_t>(catalogOrbitsOf(graphlet));
  return orbits;
}

std::string graphletListFileName(const std::string& base, int32_t k_max, int32_t n_max, bool directed) {
  return base + (directed ? "_Dgraphlets_" : "_graphlets_") + std::to_string(k_max) + "_" + std::to_string(n_max) +
         ".txt";
}

std::string orbitListFileName(const std::string& base, int32_t k_max, int32_t n_max, bool directed) {
  return base + (directed ? "_Dorbits_" : "_orbits_") + std::to_string(k_max) + "_" + std::to_string(n_max) + ".txt";
}

namespace {

// Lines are gathered and handed to the stream in large pieces: catalogs run
// to tens of millions of lines.
class BlockWriter {
 public:
  explicit BlockWriter(std::ostream& out) : out_(out) { buffer_.reserve(kBlock + 256); }
  ~BlockWriter() { flush(); }
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  std::string& buffer() { return buffer_; }
  void lineDone() {
    if (buffer_.size() >= kBlock) flush();
  }

 private:
  static constexpr std::size_t kBlock = 1 << 20;

  void flush() {
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
  }

  std::ostream& out_;
  std::string buffer_;
};

}  // namespace

void writeGraphletList(std::ostream& out, const std::vector<CatalogGraphlet>& graphlets) {
  BlockWriter writer(out);
  for (const CatalogGraphlet& graphlet : graphlets) {
    writer.buffer() += graphlet.code;
    writer.buffer() += '\n';
    writer.lineDone();
  }
}

void writeOrbitList(std::ostream& out, const std::vector<CatalogGraphlet>& graphlets) {
  BlockWriter writer(out);
  for (const CatalogGraphlet& graphlet : graphlets) {
    std::string columns(1, '\t');
    columns += std::to_string(graphlet.events);
    columns += '\t';
    columns += std::to_string(graphlet.nodes);
    columns += '\n';
    for (int32_t position = 1; position <= catalogOrbitsOf(graphlet); ++position) {
      std::string& line = writer.buffer();
      if (graphlet.directed) {
        line += directedOrbitKey(graphlet.code, position);
      } else {
        appendOrbitKey(line, graphlet.code, position, graphlet.nodes);
      }
      line += columns;
      writer.lineDone();
    }
  }
}
