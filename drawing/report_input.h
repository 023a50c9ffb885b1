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

struct GraphletCountRow {
  std::string code;
  uint64_t count = 0;
  std::vector<GraphletCodeEvent> events;  // the code read back (an undirected code)
  int32_t nodes = 0;
  bool directed = false;
  std::vector<DirectedCodeEvent> directedEvents;  // a directed code read back

  std::size_t eventCount() const { return directed ? directedEvents.size() : events.size(); }
};

struct CountsFileContent {
  std::vector<GraphletCountRow> rows;  // in file order
  std::string error;                   // empty when every line was read
};

// `directed`: the codes are directed codes. A file is read as directed when
// its name says so (runLimitsFromCountsFileName).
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

// The limits of the run that wrote a counts file, when its name is
// "<base>_d[D][c]counts_<k_max>_<n_max>_<delta_t>.txt" (in any folder).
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
