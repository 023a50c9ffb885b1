// evtmotif_catalog: writes the list of every graphlet code and every orbit key
// that a count with the given limits can produce, in a fixed order, for the
// -v and -g options of evtmotif; with -D the directed codes (for evtmotif -D);
// with -s also a drawing of every code and a page that shows them.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "api/evtmotif.h"
#include "drawing/drawing_index_page.h"
#include "drawing/graphlet_svg.h"
#include "run/arguments.h"
#include "run/exit_status.h"
#include "run/messages.h"
#include "run/result_files.h"

namespace {

int badLimit(const char* name, const std::string& text) { return run::fail(run::limitNotPositive(name, text)); }

std::string plural(std::size_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// Writes `write`'s text to the temporary file of `fileName`; false when the
// file cannot be created.
template <typename Writer>
bool writeFile(run::ResultFiles& outputs, const std::string& fileName, Writer write) {
  std::ofstream* out = outputs.open(fileName);
  if (out == nullptr) return false;
  write(*out);
  return true;
}

int usage(const char* program) {
  std::cout << "usage: " << program << " <k_max> <n_max> <output base filename>" << std::endl;
  return run::kExitUsageOrOutput;
}

// Writes "<folder>/<code>.svg" for every graphlet and "<folder>/index.html";
// returns the console line that says so, or nothing after printing why not.
std::optional<std::string> writeDrawings(const std::string& folder, const std::vector<CatalogGraphlet>& graphlets,
                                         int32_t k_max, int32_t n_max, bool directed, run::ResultFiles& outputs) {
  std::error_code ignored;  // a folder that cannot be made shows in the first file
  std::filesystem::create_directories(folder, ignored);
  std::vector<std::string> codes;
  codes.reserve(graphlets.size());
  for (const CatalogGraphlet& graphlet : graphlets) {
    const std::optional<std::string> svg =
        graphlet.directed ? drawDirectedGraphletSvg(graphlet.code) : drawGraphletSvg(graphlet.code);
    const std::string fileName = (std::filesystem::path(folder) / (graphlet.code + ".svg")).string();
    if (!svg || !writeFile(outputs, fileName, [&](std::ostream& out) { out << *svg; })) {
      run::fail(run::unableToWrite(fileName));
      return std::nullopt;
    }
    codes.push_back(graphlet.code);
  }
  const std::string indexName = (std::filesystem::path(folder) / "index.html").string();
  const std::string title = std::string(directed ? "Directed graphlets" : "Graphlets") + " of at most " + plural(static_cast<std::size_t>(k_max), "event") + " and " +
                            plural(static_cast<std::size_t>(n_max), "node");
  if (!writeFile(outputs, indexName, [&](std::ostream& out) { out << renderDrawingIndexPage(title, codes); })) {
    run::fail(run::unableToWrite(indexName));
    return std::nullopt;
  }
  return "Wrote " + plural(graphlets.size(), "drawing") + " and the page '" + indexName + "'";
}

}  // namespace

int main(int argc, char* argv[]) {
  run::ignoreBrokenPipe();
  run::removeResultsOnSignals(argv[0]);
  if (run::onlyArgumentAsksForHelp(argc, argv)) {
    usage(argv[0]);
    return 0;
  }
  if (run::onlyArgumentAsksForVersion(argc, argv)) return run::printVersion("evtmotif_catalog");
  if (argc < 4) return usage(argv[0]);
  const std::string kText = argv[1];
  const std::string nText = argv[2];
  const std::string outputBase = argv[3];

  // Options follow the three positional arguments.
  std::string drawingFolder;
  bool directed = false;
  optind = 4;
  int option = 0;
  while ((option = getopt(argc, argv, "+s:D")) != -1) {
    if (option == 'D') {
      directed = true;
      continue;
    }
    if (option != 's') return usage(argv[0]);  // getopt has printed its diagnostic
    drawingFolder = optarg;
    if (drawingFolder.empty()) return run::refuse(run::kEmptyDrawingFolder);
  }
  if (optind != argc) return usage(argv[0]);

  const std::optional<int32_t> k_max = run::parsePositiveLimit(kText);
  if (!k_max) return badLimit("k_max", kText);
  const std::optional<int32_t> n_max = run::parsePositiveLimit(nText);
  if (!n_max) return badLimit("n_max", nText);

  const evtmotif::CatalogLimits limits;
  const evtmotif::GraphletCatalog catalog = evtmotif::buildGraphletCatalog(*k_max, *n_max, limits, directed);
  if (catalog.status == evtmotif::CatalogStatus::kTooManyCodes) {
    return run::fail(run::catalogTooManyCodes(*k_max, *n_max, limits.maxCodes) + "; nothing was written");
  }
  if (catalog.status == evtmotif::CatalogStatus::kTooManyBytes) {
    return run::fail(run::catalogTooManyBytes(*k_max, *n_max, limits.maxCodeBytes) + "; nothing was written");
  }

  // The files are renamed into place only once every one is written, and then said.
  run::ResultFiles outputs;
  std::vector<std::string> wrote;
  const std::string graphletFileName = evtmotif::graphletListFileName(outputBase, *k_max, *n_max, directed);
  if (!writeFile(outputs, graphletFileName,
                 [&](std::ostream& out) { evtmotif::writeGraphletList(out, catalog.graphlets); })) {
    return run::fail(run::unableToWrite(graphletFileName));
  }
  wrote.push_back("Wrote " + plural(catalog.graphlets.size(), "graphlet") + " to '" + graphletFileName + "'");
  const std::string orbitFileName = evtmotif::orbitListFileName(outputBase, *k_max, *n_max, directed);
  if (!writeFile(outputs, orbitFileName, [&](std::ostream& out) { evtmotif::writeOrbitList(out, catalog.graphlets); })) {
    return run::fail(run::unableToWrite(orbitFileName));
  }
  wrote.push_back("Wrote " + plural(evtmotif::catalogOrbitCount(catalog.graphlets), "orbit") + " to '" +
                  orbitFileName + "'");
  if (!drawingFolder.empty()) {
    const std::optional<std::string> drawings = writeDrawings(drawingFolder, catalog.graphlets, *k_max, *n_max, directed, outputs);
    if (!drawings) return run::kExitUsageOrOutput;
    wrote.push_back(*drawings);
  }
  std::string failed;
  if (!outputs.commit(&failed)) return run::fail(run::unableToWrite(failed));
  for (const std::string& line : wrote) std::cout << line << std::endl;
  return run::kExitClean;
}
