#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// The catalog of every graphlet code that a count with limits k_max and n_max
// can produce, in a fixed order, and the orbit keys of those graphlets. A count
// grows a graphlet from one event between two new nodes by events that touch
// one of the two nodes of the event added just before; the other node is a
// node of the graphlet or, below n_max nodes, a new one. The causal rule only
// drops some of those events in some networks, so it removes no code.
// A directed catalog holds the directed codes (each event its source's code,
// then its target's): every such event may go either way.

// One graphlet of the catalog.
struct CatalogGraphlet {
  std::string code;  // as the encoder writes it
  int32_t events;
  int32_t nodes;
  bool directed = false;  // a directed code
};

// A partial graphlet reduced to what decides the codes of all its extensions:
// the code so far, the number of nodes and the node codes of the last event.
// Which node holds which code does not matter, since the encoder reads node
// ids only to tell them apart.
struct CatalogState {
  std::string code;
  int32_t events;
  int32_t nodes;
  int32_t lastLow;   // smaller node code of the last event (directed: its source's)
  int32_t lastHigh;  // larger node code of the last event (directed: its target's)

  friend bool operator==(const CatalogState&, const CatalogState&) = default;
};

// The one-event graphlet every count starts from.
CatalogState catalogRoot(bool directed = false);

// Appends to `children` the states one event longer that a count with node
// limit n_max can reach from `state`. Different events may give equal states.
void extendCatalogState(const CatalogState& state, int32_t n_max, std::vector<CatalogState>& children,
                        bool directed = false);

// Bounds on the size of a catalog, checked while it is built.
struct CatalogLimits {
  std::size_t maxCodes = 10'000'000;
  std::size_t maxCodeBytes = 1'000'000'000;  // sum of the code lengths
};

enum class CatalogStatus {
  kComplete,
  kTooManyCodes,  // more than maxCodes codes; no graphlets are returned
  kTooManyBytes,  // codes longer than maxCodeBytes in all; no graphlets are returned
};

struct GraphletCatalog {
  CatalogStatus status = CatalogStatus::kComplete;
  // By number of events, then by code in byte order; each code once.
  std::vector<CatalogGraphlet> graphlets;
};

// Every code a count with these limits can produce. As in counting, the
// one-event graphlet is always there: k_max below 1 acts as 1, and n_max
// below 2 as 2. Building stops as soon as a limit is passed.
GraphletCatalog buildGraphletCatalog(int32_t k_max, int32_t n_max, const CatalogLimits& limits = {},
                                     bool directed = false);

// True when a count with these limits can produce `code`; follows only the
// extensions whose code begins the wanted one, so it serves limits whose
// whole catalog is too large to build.
bool isCatalogCode(const std::string& code, int32_t k_max, int32_t n_max, bool directed = false);

// Orbits of a graphlet: one shared by both nodes of an undirected two-node
// graphlet, otherwise one per node, at positions 1..nodes.
int32_t catalogOrbitsOf(const CatalogGraphlet& graphlet);
// The key counting uses for the orbit at `position` (1-based) of `graphlet`.
std::string catalogOrbitKey(const CatalogGraphlet& graphlet, int32_t position);
std::size_t catalogOrbitCount(const std::vector<CatalogGraphlet>& graphlets);

// "<base>_graphlets_<k_max>_<n_max>.txt" and "<base>_orbits_<k_max>_<n_max>.txt";
// directed, "_Dgraphlets_" and "_Dorbits_".
std::string graphletListFileName(const std::string& base, int32_t k_max, int32_t n_max, bool directed = false);
std::string orbitListFileName(const std::string& base, int32_t k_max, int32_t n_max, bool directed = false);

// One code per line, in catalog order.
void writeGraphletList(std::ostream& out, const std::vector<CatalogGraphlet>& graphlets);
// One orbit per line: key, tab, events, tab, nodes; by graphlet, then position.
void writeOrbitList(std::ostream& out, const std::vector<CatalogGraphlet>& graphlets);
