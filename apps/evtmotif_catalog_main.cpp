// evtmotif_catalog: writes the list of every graphlet code and every orbit key
// that a count with the given limits can produce, in a fixed order, for the
// -v and -g options of evtmotif; with -s also a drawing of every code and a
// page that shows them.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "api/evtmotif.h"
#include "apps/program_support.h"
#include "drawing/drawing_index_page.h"
#include "drawing/graphlet_svg.h"

namespace {

constexpr int kExitError = 1;

// A limit is written as decimal digits only, and is at least 1.
std::optional<int32_t> parseLimit(const std::string& text) {
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return static_cast<int32_t>(value);
}

int badLimit(const char* name, const std::string& text) {
  std::cout << "ERROR: " << name << " must be a positive integer (1 to "
            << std::numeric_limits<int32_t>::max() << "), got '" << text << "'" << std::endl;
  return kExitError;
}

int unableToWrite(const std::string& fileName) {
  std::cout << "ERROR: Unable to write file '" << fileName << "'" << std::endl;
  return kExitError;
}

std::string plural(std::size_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// Creates or truncates `fileName` and fills it with `write`; false when the
// file cannot be created or a write fails.
template <typename Writer>
bool writeFile(const std::string& fileName, Writer write) {
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  write(out);
  out.close();
  return static_cast<bool>(out);
}

int usage(const char* program) {
  std::cout << "usage: " << program << " <k_max> <n_max> <output base filename>" << std::endl;
  return kExitError;
}

// Writes "<folder>/<code>.svg" for every graphlet and "<folder>/index.html".
int writeDrawings(const std::string& folder, const std::vector<CatalogGraphlet>& graphlets, int32_t k_max,
                  int32_t n_max, program::OutputFiles& outputs) {
  std::error_code ignored;  // a folder that cannot be made shows in the first file
  std::filesystem::create_directories(folder, ignored);
  std::vector<std::string> codes;
  codes.reserve(graphlets.size());
  for (const CatalogGraphlet& graphlet : graphlets) {
    const std::optional<std::string> svg = drawGraphletSvg(graphlet.code);
    const std::string fileName = (std::filesystem::path(folder) / (graphlet.code + ".svg")).string();
    outputs.addBeforeOpening(fileName);
    if (!svg || !writeFile(fileName, [&](std::ostream& out) { out << *svg; })) return unableToWrite(fileName);
    codes.push_back(graphlet.code);
  }
  const std::string indexName = (std::filesystem::path(folder) / "index.html").string();
  const std::string title = "Graphlets of at most " + plural(static_cast<std::size_t>(k_max), "event") + " and " +
                            plural(static_cast<std::size_t>(n_max), "node");
  outputs.addBeforeOpening(indexName);
  if (!writeFile(indexName, [&](std::ostream& out) { out << renderDrawingIndexPage(title, codes); })) {
    return unableToWrite(indexName);
  }
  std::cout << "Wrote " << plural(graphlets.size(), "drawing") << " and the page '" << indexName << "'"
            << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  program::ignoreBrokenPipe();
  if (program::onlyArgumentAsksForHelp(argc, argv)) {
    usage(argv[0]);
    return 0;
  }
  if (argc < 4) return usage(argv[0]);
  const std::string kText = argv[1];
  const std::string nText = argv[2];
  const std::string outputBase = argv[3];

  // Options follow the three positional arguments.
  std::string drawingFolder;
  optind = 4;
  int option = 0;
  while ((option = getopt(argc, argv, "+s:")) != -1) {
    if (option != 's') return usage(argv[0]);  // getopt has printed its diagnostic
    drawingFolder = optarg;
  }
  if (optind != argc) return usage(argv[0]);

  const std::optional<int32_t> k_max = parseLimit(kText);
  if (!k_max) return badLimit("k_max", kText);
  const std::optional<int32_t> n_max = parseLimit(nText);
  if (!n_max) return badLimit("n_max", nText);

  const evtmotif::CatalogLimits limits;
  const evtmotif::GraphletCatalog catalog = evtmotif::buildGraphletCatalog(*k_max, *n_max, limits);
  if (catalog.status == evtmotif::CatalogStatus::tooManyCodes) {
    std::cout << "ERROR: the catalog for k_max=" << *k_max << " and n_max=" << *n_max
              << " would hold more than " << limits.maxCodes
              << " graphlet codes; nothing was written" << std::endl;
    return kExitError;
  }
  if (catalog.status == evtmotif::CatalogStatus::tooManyBytes) {
    std::cout << "ERROR: the graphlet codes of the catalog for k_max=" << *k_max << " and n_max="
              << *n_max << " would take more than " << limits.maxCodeBytes
              << " characters; nothing was written" << std::endl;
    return kExitError;
  }

  // A run that fails leaves none of its files behind.
  program::OutputFiles outputs;
  const std::string graphletFileName = evtmotif::graphletListFileName(outputBase, *k_max, *n_max);
  outputs.addBeforeOpening(graphletFileName);
  if (!writeFile(graphletFileName, [&](std::ostream& out) { evtmotif::writeGraphletList(out, catalog.graphlets); })) {
    return unableToWrite(graphletFileName);
  }
  std::cout << "Wrote " << plural(catalog.graphlets.size(), "graphlet") << " to '" << graphletFileName
            << "'" << std::endl;

  const std::string orbitFileName = evtmotif::orbitListFileName(outputBase, *k_max, *n_max);
  outputs.addBeforeOpening(orbitFileName);
  if (!writeFile(orbitFileName, [&](std::ostream& out) { evtmotif::writeOrbitList(out, catalog.graphlets); })) {
    return unableToWrite(orbitFileName);
  }
  std::cout << "Wrote " << plural(evtmotif::catalogOrbitCount(catalog.graphlets), "orbit") << " to '" << orbitFileName
            << "'" << std::endl;
  if (!drawingFolder.empty()) {
    const int status = writeDrawings(drawingFolder, catalog.graphlets, *k_max, *n_max, outputs);
    if (status != 0) return status;
  }
  outputs.keep();
  return 0;
}
