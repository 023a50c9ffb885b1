#include "output/estimates_file.h"

#include <cstdio>
#include <string>

void writeEstimatesFile(const evtmotif::EstimateResult& result, std::ostream& out) {
  out << "code\testimate\tse\tlow\thigh\n";
  std::string line;
  char field[400];  // %.6f of the largest double takes 316 characters
  const auto append = [&](double value) {
    // %.6f of a double is exact in the C library, so files match across machines.
    const int length = std::snprintf(field, sizeof field, "\t%.6f", value);
    line.append(field, static_cast<std::size_t>(length));
  };
  for (const evtmotif::GraphletEstimate& row : result.rows) {
    line = row.code;
    append(row.estimate);
    append(row.se);
    append(row.low);
    append(row.high);
    line += '\n';
    out << line;
  }
}
