#include "output/counts_file.h"

void writeCountsFile(const evtmotif::CountResult& result, std::ostream& out) {
  for (const evtmotif::GraphletCount& entry : result.graphletCounts) {
    out << entry.code << '\t' << entry.count << '\n';
    out.flush();
  }
}
