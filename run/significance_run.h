#pragma once

// evtmotif_significance's run once its command line is read: load, count the
// data and the randomized networks, write the counts and significance files.

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "significance/significance.h"

namespace run {

struct SignificanceArguments {
  std::string input;  // an event-list file, or snapshot files joined by commas
  std::string kText;
  std::string nText;
  std::string deltaText;
  std::string outputBase;
  std::string delimiter = "\t";
  bool causal = false;
  uint32_t randomizations = 100;
  std::vector<evtmotif::ReferenceModel> models{evtmotif::ReferenceModel::kTimes};
  uint64_t seed = 1;
  unsigned threads = 0;  // every CPU this process may use
  bool quiet = false;
  bool directed = false;  // -D: directed graphlets; both models keep each event's direction
};

// The whole run, with the program's console text; returns the exit status.
// `start` is when the program started.
int runSignificance(const SignificanceArguments& arguments, std::time_t start);

}  // namespace run
