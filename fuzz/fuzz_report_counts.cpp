// The counts file reader of the report page, and the page made from what it reads.
//
// Input: the number of rows shown, a title (see report_check.h), then the
// counts file. The reader takes the file whole (every row as the reference
// reading gives it) or refuses it with one message naming its first bad line;
// the file read from disk reads as the text does; an accepted file makes a
// well-formed page. A text under the estimates file's header is read as an
// estimates file, whole or not at all.

#include <set>

#include "drawing/report_input.h"
#include "encoding/graphlet_code_parse.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/report_check.h"

namespace {

struct ReferenceReading {
  std::vector<GraphletCountRow> rows;
  std::size_t badLine = 0;  // 1-based; 0 when every line is good
};

ReferenceReading referenceReading(const std::string& text) {
  ReferenceReading reading;
  std::set<std::string> seen;
  const std::vector<std::string> lines = report_check::lines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::vector<std::string> fields = report_check::tabFields(lines[i]);
    const auto events = fields.size() == 2 ? parseGraphletCode(fields[0]) : std::nullopt;
    const auto count = fields.size() == 2 ? report_check::count(fields[1]) : std::nullopt;
    if (!events || !count || !seen.insert(fields[0]).second) {
      reading.rows.clear();
      reading.badLine = i + 1;
      return reading;
    }
    reading.rows.push_back(GraphletCountRow{
        .code = fields[0], .count = *count, .events = *events,
        .nodes = graphletCodeNodeCount(*events)});
  }
  return reading;
}

bool sameRows(const std::vector<GraphletCountRow>& a, const std::vector<GraphletCountRow>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].code != b[i].code || a[i].count != b[i].count || a[i].events != b[i].events ||
        a[i].nodes != b[i].nodes) {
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
  const std::string context = "counts file '" + fuzzing::escaped(text) + "'";

  const std::string fileName = "run_dcounts_3_4_5.txt";
  const CountsFileContent content = readCountsText(text, fileName);
  const std::vector<std::string> lines = report_check::lines(text);
  if (!lines.empty() && lines[0] == "code\testimate\tse\tlow\thigh") {
    // An estimates file: read as one, every interval holding its estimate.
    FUZZ_CHECK(content.estimates, context + "\nthe estimates header is not taken as one");
    FUZZ_CHECK(content.error.empty() || content.rows.empty(), context + "\nrefused, but rows were kept");
    FUZZ_CHECK(content.error.empty() == (content.rows.size() + 1 == lines.size()),
               context + "\naccepted without a row for every line, or refused with one");
    for (const GraphletCountRow& row : content.rows) {
      FUZZ_CHECK(row.estimated && row.estimated->low <= row.estimated->estimate &&
                     row.estimated->estimate <= row.estimated->high && row.estimated->se >= 0,
                 context + "\nthe row of " + row.code + " holds no estimate within its interval");
    }
    return 0;
  }
  const ReferenceReading reference = referenceReading(text);
  if (reference.badLine > 0) {
    FUZZ_CHECK(!content.error.empty(), context + "\naccepted, but line " + std::to_string(reference.badLine) +
                                           " is bad");
    FUZZ_CHECK(content.rows.empty(), context + "\nrefused, but rows were kept");
    report_check::checkMessage(content.error, fileName, reference.badLine, context);
  } else {
    FUZZ_CHECK(content.error.empty(), context + "\nrefused a good file: " + content.error);
    FUZZ_CHECK(sameRows(content.rows, reference.rows), context + "\nrows differ from the reference reading");
  }

  // From disk, the same reading, named by the path.
  const std::string path = fuzzing::scratchFile(fileName);
  fuzzing::writeFile(path, text);
  const CountsFileContent fromFile = readCountsFile(path);
  FUZZ_CHECK(sameRows(fromFile.rows, content.rows), context + "\nthe file reads otherwise than its text");
  FUZZ_CHECK(fromFile.error.empty() == content.error.empty(), context + "\nthe file is refused otherwise");
  if (!content.error.empty()) report_check::checkMessage(fromFile.error, path, reference.badLine, context);

  if (content.error.empty()) {
    input.countsFileName = path;
    input.counts = content.rows;
    input.limits = runLimitsFromCountsFileName(path);
    FUZZ_CHECK(input.limits && input.limits->k_max == 3 && input.limits->n_max == 4 && input.limits->delta_t == 5 &&
                   !input.limits->causal && input.limits->base == "run",
               context + "\nthe limits are not read from the name");
    report_check::checkPage(input, context);
  }
  return 0;
}
