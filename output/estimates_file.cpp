/*
 * Writes an estimate's rows as tab-separated text through one reused string, and leaves flushing
 * the stream to the caller.
 */
#include "output/estimates_file.h"

#include <string>

#include "output/decimal_field.h"

void writeEstimatesFile(const evtmotif::EstimateResult& result, std::ostream& out) {
  out << "code\testimate\tse\tlow\thigh\n";
  std::string line;
  for (const evtmotif::GraphletEstimate& row : result.rows) {
    // Assigning drops the previous row's text; appendDecimalField puts the tab before each number.
    line = row.code;
    appendDecimalField(line, row.estimate);
    appendDecimalField(line, row.se);
    appendDecimalField(line, row.low);
    appendDecimalField(line, row.high);
    line += '\n';
    out << line;
  }
}
