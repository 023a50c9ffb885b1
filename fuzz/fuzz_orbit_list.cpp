// The orbit list reader: graphletCount with an orbit list on a tiny fixed
// network. The input is the whole orbit list file.
//
// The expected gdv file is built from the orbit counts of the readable
// recursion (graphletCountFromPrefix, computed once) and the reference reading
// of the list: every line with a key is a column, a repeated key fills each of
// its columns, and each counted (node, key) whose key is not listed prints the
// mismatch line once.
//
// graphletCount writes its progress line to standard error for every event;
// run this target with -close_fd_mask=2 to keep the log readable.

#include <map>

#include "counting/graphlet_count.h"
#include "counting/graphlet_count_from_prefix.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/reference_model.h"

namespace {

constexpr int32_t kMaxEvents = 3;
constexpr int32_t kMaxNodes = 3;
constexpr int64_t kDeltaT = 2;

// Labels appear in an order that differs from their byte order, so that the
// gdv labels are looked up by id, not by position.
constexpr const char* kNetwork =
    "b\ta\t1\n"
    "a\tc\t2\n"
    "b\ta\t3\n"
    "c\td\t3\n"
    "a\td\t4\n"
    "d\tb\t5\n";

struct Expected {
  std::string networkPath;
  std::string countsFile;
  OrbitCountTable orbitCounts;
  std::map<int32_t, std::string> labelOf;
};

const Expected& expected() {
  static const Expected* result = [] {
    auto* e = new Expected;
    e->networkPath = fuzzing::scratchFile("orbit-network.txt");
    fuzzing::writeFile(e->networkPath, kNetwork);
    fuzzing::ConsoleCapture quiet;
    TemporalNetwork network(false, e->networkPath, "\t");
    GraphletCountTable counts;
    for (const TEvent& event : network.getEvents()) {
      graphletCountFromPrefix(&network, event, encoding_nodeCodes{}, &counts, &e->orbitCounts,
                              kMaxNodes, kMaxEvents, kDeltaT);
    }
    for (const auto& [code, count] : counts) e->countsFile += code + "\t" + std::to_string(count) + "\n";
    for (const auto& [label, id] : network.nodeIds) e->labelOf[id] = label;
    return e;
  }();
  return *result;
}

// The console text with the two measured times replaced by '#'.
std::string maskTimes(std::string text) {
  for (const char* start : {"CPU time: ", "wall time:"}) {
    const std::size_t at = text.find(start);
    if (at == std::string::npos) continue;
    const std::size_t from = at + std::string(start).size();
    const std::size_t to = text.find(" seconds", from);
    if (to != std::string::npos) text.replace(from, to - from, "#");
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const Expected& want = expected();
  const std::string list(reinterpret_cast<const char*>(data), size);
  const std::string listPath = fuzzing::scratchFile("orbit-list.txt");
  const std::string countsPath = fuzzing::scratchFile("orbit-counts.txt");
  const std::string gdvPath = fuzzing::scratchFile("orbit-gdv.txt");
  fuzzing::writeFile(listPath, list);

  std::string console;
  {
    fuzzing::ConsoleCapture capture;
    TemporalNetwork network(false, want.networkPath, "\t");
    std::ofstream countsOut(countsPath);
    std::ofstream gdvOut(gdvPath);
    const std::string loaded = capture.text();
    graphletCount(&network, kMaxNodes, kMaxEvents, kDeltaT, &countsOut, &gdvOut, 1, listPath);
    FUZZ_CHECK(!gdvOut.is_open(), "gdv stream left open");
    FUZZ_CHECK(countsOut.is_open(), "counts stream closed");
    countsOut.close();
    console = capture.text().substr(loaded.size());
  }

  const reference::GdvFile expectedGdv = reference::gdvFile(want.orbitCounts, want.labelOf, list);
  const std::string& gdvFile = expectedGdv.text;
  const std::size_t mismatches = expectedGdv.mismatches;
  std::string expectedConsole =
      "Counting graphlets with k=" + std::to_string(kMaxEvents) + " and n=" + std::to_string(kMaxNodes) +
      "...\n\nFinished graphlet counting, CPU time: # seconds; wall time:# seconds\nGenerating output...\n";
  for (std::size_t i = 0; i < mismatches; ++i) {
    expectedConsole += "the input k_max and n_max do not match the orbit file\n";
  }

  const std::string context = "orbit list '" + fuzzing::escaped(list) + "'";
  FUZZ_CHECK(maskTimes(console) == expectedConsole,
             context + "\nconsole:  '" + fuzzing::escaped(maskTimes(console)) + "'\nexpected: '" +
                 fuzzing::escaped(expectedConsole) + "'");
  FUZZ_CHECK(fuzzing::readFile(countsPath) == want.countsFile, context + "\ncounts file differs");
  const std::string gdv = fuzzing::readFile(gdvPath);
  FUZZ_CHECK(gdv == gdvFile, context + "\ngdv file: '" + fuzzing::escaped(gdv) + "'\nexpected: '" +
                                 fuzzing::escaped(gdvFile) + "'");
  return 0;
}
