// A whole count by the fast engine, compared with the readable recursion.
//
// Input: four settings bytes, then an event-list file (tab separated):
//   byte 0: k_max = 1 + byte % 4        byte 1: n_max = 1 + byte % 5
//   byte 2: delta_t = byte % 6          byte 3: bit 0 causal rule, bit 1 directed
//                                               network, bits 2-7 threads (1..3)
//                                               and how they divide the count
// The file is loaded twice. countGraphlets counts on the first network with
// orbits on; graphletCountFromPrefix is called once per event of getEvents()
// on the second. The graphlet counts and the node orbit counts must be equal.
// A directed network's counts are compared folded: the recursion counts the
// file loaded undirected, the directed codes are folded to the undirected
// codes of their shapes, and every node must take part in as many graphlets.
// Inputs whose count is large are not compared (the recursion visits every
// graphlet one by one).

#include <algorithm>
#include <map>

#include "counting/graphlet_count_from_prefix.h"
#include "counting/engine/graphlet_engine.h"
#include "encoding/graphlet_code_parse.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr uint64_t kMaxGraphletsCompared = 200000;

template <typename Map>
std::string tableText(const Map& table) {
  std::string text;
  for (const auto& [key, count] : table) text += key + "\t" + std::to_string(count) + "\n";
  return text;
}

std::string orbitTableText(const std::map<std::pair<int32_t, std::string>, int64_t>& table) {
  std::string text;
  for (const auto& [key, count] : table) {
    text += std::to_string(key.first) + " " + key.second + "\t" + std::to_string(count) + "\n";
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzzing::InputBytes input(data, size);
  evtmotif::CountOptions settings;
  settings.k_max = 1 + input.next() % 4;
  settings.n_max = 1 + input.next() % 5;
  settings.delta_t = input.next() % 6;
  const uint8_t flags = input.next();
  settings.causal = (flags & 1) != 0;
  const bool directed = (flags & 2) != 0;
  settings.threads = 1 + static_cast<unsigned>((flags >> 2) % 3);
  settings.orbits = true;
  // Small blocks, so that the few roots of a fuzz input are shared out
  // among the threads; or threads that share every time step, or that keep
  // parts of every root's graphlets.
  const ThreadSharing sharings[] = {ThreadSharing::kRootBlocks, ThreadSharing::kTimeSteps, ThreadSharing::kParts};
  const ThreadSharing sharing = sharings[(flags >> 2) / 3 % 3];
  const Schedule schedule{.blocksPerThread = 2, .sharing = sharing};
  const std::string content = input.rest();
  const std::string path = fuzzing::scratchFile("count-events.txt");
  fuzzing::writeFile(path, content);

  const std::string context =
      "k_max " + std::to_string(settings.k_max) + ", n_max " + std::to_string(settings.n_max) +
      ", delta_t " + std::to_string(settings.delta_t) + (settings.causal ? ", causal" : "") +
      (directed ? ", directed" : "") + ", threads " + std::to_string(settings.threads) +
      (schedule.sharing == ThreadSharing::kTimeSteps ? " sharing time steps"
       : schedule.sharing == ThreadSharing::kParts   ? " keeping parts"
                                                     : "") +
      ", content '" + fuzzing::escaped(content) + "'";

  fuzzing::ConsoleCapture quiet;
  TemporalNetwork engineNetwork(directed, path, "\t");
  TemporalNetwork readableNetwork(false, path, "\t");

  const evtmotif::CountResult tables = countGraphlets(engineNetwork, settings, {}, schedule);
  FUZZ_CHECK(tables.status == evtmotif::CountStatus::kComplete, context);
  uint64_t total = 0;
  for (const auto& [code, count] : tables.graphletCounts) total += count;
  FUZZ_CHECK(total == tables.totalGraphlets, context);
  if (tables.totalGraphlets > kMaxGraphletsCompared) return 0;

  // The engine's tables in the readable recursion's form, checking their order on the way.
  GraphletCountTable engineCounts;
  for (std::size_t i = 0; i < tables.graphletCounts.size(); ++i) {
    const auto& [code, count] = tables.graphletCounts[i];
    FUZZ_CHECK(count > 0, context + "\nzero count for " + code);
    FUZZ_CHECK(i == 0 || tables.graphletCounts[i - 1].code < code, context + "\ncodes out of order");
    if (directed) {
      const std::optional<std::string> undirectedCode = undirectedCodeOf(code);
      FUZZ_CHECK(undirectedCode.has_value(), context + "\nnot a directed code: " + code);
      engineCounts[*undirectedCode] += static_cast<int64_t>(count);
    } else {
      engineCounts[code] = static_cast<int64_t>(count);
    }
  }
  FUZZ_CHECK(std::is_sorted(tables.orbitKeys.begin(), tables.orbitKeys.end()), context);
  OrbitCountTable engineOrbits;
  for (std::size_t i = 0; i < tables.nodeOrbitCounts.size(); ++i) {
    const evtmotif::NodeOrbitCount& entry = tables.nodeOrbitCounts[i];
    FUZZ_CHECK(entry.orbit < tables.orbitKeys.size(), context);
    FUZZ_CHECK(entry.count > 0, context);
    if (i > 0) {
      const evtmotif::NodeOrbitCount& before = tables.nodeOrbitCounts[i - 1];
      FUZZ_CHECK(before.node < entry.node || (before.node == entry.node && before.orbit < entry.orbit),
                 context + "\nnode orbit counts out of order");
    }
    engineOrbits[{entry.node, tables.orbitKeys[entry.orbit]}] = static_cast<int64_t>(entry.count);
  }

  ONLY_CAUSAL_EVENTS = settings.causal;
  GraphletCountTable counts;
  OrbitCountTable orbitCounts;
  for (const TEvent& event : readableNetwork.getEvents()) {
    graphletCountFromPrefix(&readableNetwork, event, encoding_nodeCodes{}, &counts, &orbitCounts,
                            settings.n_max, settings.k_max, settings.delta_t);
  }
  ONLY_CAUSAL_EVENTS = false;

  FUZZ_CHECK(engineCounts == counts, context + "\nengine counts:\n" + tableText(engineCounts) +
                                         "recursion counts:\n" + tableText(counts));
  if (directed) {
    std::map<int32_t, int64_t> engineTotals;
    std::map<int32_t, int64_t> totals;
    for (const auto& [key, count] : engineOrbits) engineTotals[key.first] += count;
    for (const auto& [key, count] : orbitCounts) totals[key.first] += count;
    FUZZ_CHECK(engineTotals == totals, context + "\nnodes take part in other numbers of graphlets");
    return 0;
  }
  FUZZ_CHECK(engineOrbits == orbitCounts, context + "\nengine orbit counts:\n" + orbitTableText(engineOrbits) +
                                              "recursion orbit counts:\n" + orbitTableText(orbitCounts));
  return 0;
}
