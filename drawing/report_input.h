#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "encoding/graphlet_code_parse.h"

// The files a report is made from: a counts file ("<code><TAB><count>" lines)
// and, optionally, a significance file of z-scores. Readers check every line
// and give either the whole content or one message that names the file and
// the line (without the leading "ERROR: "). They read files as the loaders
// do: a UTF-8 byte order mark at the start and CR LF line ends are taken.

// A row of an estimates file (evtmotif -e): the estimated count, its
// standard error and its 95 % interval.
struct EstimatedCount {
  double estimate = 0;
  double se = 0;
  double low = 0;
  double high = 0;
};

struct GraphletCountRow {
  std::string code;
  uint64_t count = 0;  // of an estimates file: the estimate rounded to a whole number
  std::vector<GraphletCodeEvent> events;  // the code read back (an undirected code)
  int32_t nodes = 0;
  bool directed = false;
  std::vector<DirectedCodeEvent> directedEvents;  // a directed code read back
  std::optional<EstimatedCount> estimated;  // of an estimates file

  std::size_t eventCount() const { return directed ? directedEvents.size() : events.size(); }
};

struct CountsFileContent {
  std::vector<GraphletCountRow> rows;  // in file order
  std::string error;                   // empty when every line was read
  bool estimates = false;              // an estimates file, which starts with kEstimatesHeader
};

// The header line an estimates file starts with.
extern const char* const kEstimatesHeader;

// Reads a counts file or, when it starts with kEstimatesHeader, an estimates
// file. `directed`: the codes are directed codes. A file is read as directed
// when its name says so (runLimitsFromCountsFileName).
CountsFileContent readCountsText(std::string text, const std::string& fileName, bool directed = false);
CountsFileContent readCountsFile(const std::string& fileName);

// One code of a significance file: the observed count against the counts in
// randomized networks.
struct SignificanceRow {
  std::string code;
  uint64_t observed = 0;
  double mean = 0;
  double sd = 0;
  std::optional<double> z;  // none when sd is 0
  double pAtLeast = 0;      // share of randomizations with a count >= observed
  double pAtMost = 0;       // share with a count <= observed
};

struct SignificanceFileContent {
  std::vector<SignificanceRow> rows;  // in file order
  std::string error;
};

// The header line a significance file starts with.
extern const char* const kSignificanceHeader;

SignificanceFileContent readSignificanceText(std::string text, const std::string& fileName, bool directed = false);
SignificanceFileContent readSignificanceFile(const std::string& fileName);

// A timeline file (evtmotif -w): the header "start<TAB>code<TAB>count", then
// one line per bin and code, the graphlets of that code whose first event lies
// in the bin [start, start + width). Bins come in time order and a code
// appears once in a bin.
struct TimelineRow {
  int64_t start = 0;
  std::string code;
  uint64_t count = 0;
};

struct TimelineFileContent {
  std::vector<TimelineRow> rows;  // in file order
  std::string error;
};

// The header line a timeline file starts with.
extern const char* const kTimelineHeader;

// `binWidth`, when known (from the file's name), must divide every start;
// `directed`: the codes are directed codes.
TimelineFileContent readTimelineText(std::string text, const std::string& fileName,
                                     std::optional<int64_t> binWidth = std::nullopt, bool directed = false);
// Reads the file, taking the bin width from its name when it carries one.
TimelineFileContent readTimelineFile(const std::string& fileName);

// The limits of the run that wrote a counts file, when its name is
// "<base>_d[D][c]counts_<k_max>_<n_max>_<delta_t>.txt" (in any folder), or
// "<base>_d[D][c]estimates_..." for an estimates file.
struct RunLimits {
  std::string base;
  int64_t k_max = 0;
  int64_t n_max = 0;
  int64_t delta_t = 0;
  bool causal = false;    // the "c" marker of a count with -t
  bool directed = false;  // the "D" marker of a count with -D
};

std::optional<RunLimits> runLimitsFromCountsFileName(const std::string& path);

// The same for a significance file's name,
// "<base>_d[c]significance_<k_max>_<n_max>_<delta_t>.txt"; the base holds the
// model ("<base>_times") when the run compared several.
std::optional<RunLimits> runLimitsFromSignificanceFileName(const std::string& path);

// The same for a timeline file's name,
// "<base>_d[c]timeline_<k_max>_<n_max>_<delta_t>_<width>.txt", with the bin
// width beside.
struct TimelineLimits {
  RunLimits limits;
  int64_t binWidth = 0;
};
std::optional<TimelineLimits> runLimitsFromTimelineFileName(const std::string& path);

// Why the significance file cannot be of the run that wrote the counts file,
// judged by the names alone: both carry limits and they differ in k_max,
// n_max, delta_t, the causal or the directed marker. Empty when they agree or when either
// name carries no limits. Without the leading "ERROR: ".
std::string significanceNameMismatch(const std::string& countsFileName, const std::string& significanceFileName);

// Why `significance` cannot be of the run that counted `counts`: some code's
// observed count differs from its count. A code missing from either list
// counts 0 there, as in the significance run itself, so the codes seen only
// in randomized networks (observed 0) match. Empty when every code agrees.
// Names the first code that differs, in the significance file's order and
// then the counts file's. Without the leading "ERROR: ".
std::string significanceCountsMismatch(const std::string& countsFileName, const std::vector<GraphletCountRow>& counts,
                                       const std::string& significanceFileName,
                                       const std::vector<SignificanceRow>& significance);

// Why the timeline file cannot be of the run that wrote the counts file: by
// the limits in the names (when both carry them), then by the counts, since
// the bins of a code add up to its count exactly. Names the first code that
// differs, in the counts file's order and then in byte order. Empty when
// they agree. Without the leading "ERROR: ".
std::string timelineCountsMismatch(const std::string& countsFileName, const std::vector<GraphletCountRow>& counts,
                                   const std::string& timelineFileName, const std::vector<TimelineRow>& timeline);
