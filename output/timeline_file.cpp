/*
 * Prints timeline rows as tab-separated text; an empty timeline still gets the header line.
 */
#include "output/timeline_file.h"

void writeTimelineFile(const std::vector<evtmotif::TimelineCount>& timeline, std::ostream& out) {
  out << "start\tcode\tcount\n";
  for (const evtmotif::TimelineCount& row : timeline) out << row.start << '\t' << row.code << '\t' << row.count << '\n';
}
