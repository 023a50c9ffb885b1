// The significance file reader of the report page, and the page made from what
// it reads.
//
// Input: the number of rows shown, a title (see report_check.h), then the
// significance file. The reader takes the file whole (every row as the
// reference reading gives it) or refuses it with one message naming its first
// bad line; an accepted file, with counts of the codes it names, makes a
// well-formed page.

#include <set>

#include "drawing/report_input.h"
#include "encoding/graphlet_code_parse.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/report_check.h"

namespace {

struct ReferenceReading {
  std::vector<SignificanceRow> rows;
  std::size_t badLine = 0;  // 1-based; 0 when every line is good
};

std::optional<SignificanceRow> referenceRow(const std::vector<std::string>& fields) {
  if (fields.size() != 7 || !parseGraphletCode(fields[0])) return std::nullopt;
  SignificanceRow row;
  row.code = fields[0];
  const auto observed = report_check::count(fields[1]);
  const auto mean = report_check::decimal(fields[2]);
  const auto sd = report_check::decimal(fields[3]);
  const auto pAtLeast = report_check::decimal(fields[5]);
  const auto pAtMost = report_check::decimal(fields[6]);
  if (!observed || !mean || !sd || !pAtLeast || !pAtMost) return std::nullopt;
  if (!fields[4].empty()) {
    row.z = report_check::decimal(fields[4]);
    if (!row.z) return std::nullopt;
  }
  row.observed = *observed;
  row.mean = *mean;
  row.sd = *sd;
  row.pAtLeast = *pAtLeast;
  row.pAtMost = *pAtMost;
  return row;
}

ReferenceReading referenceReading(const std::string& text) {
  ReferenceReading reading;
  const std::vector<std::string> lines = report_check::lines(text);
  if (lines.empty() || lines[0] != "code\tobserved\tmean\tsd\tz\tp_ge\tp_le") {
    reading.badLine = 1;
    return reading;
  }
  std::set<std::string> seen;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> fields = report_check::tabFields(lines[i]);
    const std::optional<SignificanceRow> row = referenceRow(fields);
    if (!row || !seen.insert(row->code).second) {
      reading.rows.clear();
      reading.badLine = i + 1;
      return reading;
    }
    reading.rows.push_back(*row);
  }
  return reading;
}

bool sameRows(const std::vector<SignificanceRow>& a, const std::vector<SignificanceRow>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].code != b[i].code || a[i].observed != b[i].observed || a[i].mean != b[i].mean || a[i].sd != b[i].sd ||
        a[i].z != b[i].z || a[i].pAtLeast != b[i].pAtLeast || a[i].pAtMost != b[i].pAtMost) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzzing::InputBytes bytes(data, size);
  ReportInput input;
  report_check::takePageSettings(bytes, input);
  const std::string text = bytes.rest();
  const std::string context = "significance file '" + fuzzing::escaped(text) + "'";

  const std::string fileName = "run_dsignificance_3_4_5.txt";
  const SignificanceFileContent content = readSignificanceText(text, fileName);
  const ReferenceReading reference = referenceReading(text);
  if (reference.badLine > 0) {
    FUZZ_CHECK(!content.error.empty(), context + "\naccepted, but line " + std::to_string(reference.badLine) +
                                           " is bad");
    FUZZ_CHECK(content.rows.empty(), context + "\nrefused, but rows were kept");
    report_check::checkMessage(content.error, fileName, reference.badLine, context);
    return 0;
  }
  FUZZ_CHECK(content.error.empty(), context + "\nrefused a good file: " + content.error);
  FUZZ_CHECK(sameRows(content.rows, reference.rows), context + "\nrows differ from the reference reading");

  // The counts file of the same run names the same codes with the observed counts.
  input.countsFileName = "run_dcounts_3_4_5.txt";
  for (const SignificanceRow& row : content.rows) {
    const auto events = parseGraphletCode(row.code);
    input.counts.push_back(GraphletCountRow{
        .code = row.code, .count = row.observed, .events = *events,
        .nodes = graphletCodeNodeCount(*events)});
  }
  FUZZ_CHECK(significanceNameMismatch(input.countsFileName, fileName).empty(), context + "\nthe names do not agree");
  FUZZ_CHECK(significanceCountsMismatch(input.countsFileName, input.counts, fileName, content.rows).empty(),
             context + "\nthe observed counts are not taken as the counts");
  input.limits = runLimitsFromCountsFileName(input.countsFileName);
  input.significanceFileName = fileName;
  input.significance = content.rows;
  report_check::checkPage(input, context);
  return 0;
}
