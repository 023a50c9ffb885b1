/*
 * Turns the per-node orbit counts of a result into one text row per node. Each orbit index is
 * first resolved to its columns, the counts are then spread over zero-filled vectors, and the
 * label map is inverted to name the rows.
 */
#include "output/gdv_file.h"

#include <algorithm>

std::vector<uint64_t> initialize_gdvs(int32_t size) {
  // Clamped before the cast, as a negative size would become a huge unsigned one.
  return std::vector<uint64_t>(static_cast<std::size_t>(std::max(0, size)), 0);
}

void writeGdvFile(std::ostream& out, const evtmotif::CountResult& result, const OrbitList& orbits,
                  const std::map<std::string, int32_t, std::less<>>& nodeIds,
                  const evtmotif::MessageSink& messages) {
  std::vector<const std::vector<std::size_t>*> columnsOfOrbit;
  for (const std::string& key : result.orbitKeys) {
    auto found = orbits.columnsOf.find(key);
    // Unknown keys also take a slot, which keeps positions equal to the orbit indexes used below.
    columnsOfOrbit.push_back(found == orbits.columnsOf.end() ? nullptr : &found->second);
  }

  std::map<int32_t, std::vector<uint64_t>> gdvs;
  for (const evtmotif::NodeOrbitCount& entry : result.nodeOrbitCounts) {
    auto vector = gdvs.find(entry.node);
    if (vector == gdvs.end()) {
      // Created before the key is checked, so a node with only unlisted keys still gets a row of
      // zeros.
      vector = gdvs.emplace(entry.node, initialize_gdvs(static_cast<int32_t>(orbits.columns))).first;
    }
    const auto* target = columnsOfOrbit[entry.orbit];
    if (target == nullptr) {
      messages("the input k_max and n_max do not match the orbit file\n");
      continue;
    }
    // Assigns rather than adds: a count of 5 for a key listed in columns 1 and 3 puts 5 in both.
    for (const std::size_t column : *target) vector->second[column] = entry.count;
  }

  // Ids are unique, so the reverse index finds the one label of each id.
  std::vector<const std::string*> labelOf;
  for (const auto& [label, id] : nodeIds) {
    const auto at = static_cast<std::size_t>(id);
    if (labelOf.size() <= at) labelOf.resize(at + 1, nullptr);
    labelOf[at] = &label;
  }
  std::string line;
  for (const auto& [node, counts] : gdvs) {
    const auto at = static_cast<std::size_t>(node);
    line = at < labelOf.size() && labelOf[at] != nullptr ? *labelOf[at] : std::string();
    line += ' ';
    for (std::size_t j = 0; j < counts.size(); ++j) {
      if (j > 0) line += ' ';
      line += std::to_string(counts[j]);
    }
    line += '\n';
    out << line;
  }
}
