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
  std::vector<GraphletCodeEvent> events;  // the code read back
  int32_t nodes = 0;
};

struct CountsFileContent {
  std::vector<GraphletCountRow> rows;  // in file order
  std::string error;                   // empty when every line was read
};

CountsFileContent readCountsText(std::string text, const std::string& fileName);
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

SignificanceFileContent readSignificanceText(std::string text, const std::string& fileName);
SignificanceFileContent readSignificanceFile(const std::string& fileName);

// The limits of the run that wrote a counts file, when its name is
// "<base>_d[c]counts_<k_max>_<n_max>_<delta_t>.txt" (in any folder).
struct RunLimits {
  std::string base;
  int64_t k_max = 0;
  int64_t n_max = 0;
  int64_t delta_t = 0;
  bool causal = false;  // the "c" marker of a count with -t
};

std::optional<RunLimits> runLimitsFromCountsFileName(const std::string& path);
