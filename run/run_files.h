#pragma once

// The files of one run, named and written the same way by every front end:
// the programs reserve them before counting, the Python package once its
// result is in hand. Each is written aside and renamed (ResultFiles).

#include <cstddef>
#include <ctime>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "api/evtmotif.h"
#include "run/result_files.h"
#include "significance/significance.h"

namespace run {

// "Running Time(sec): <seconds>" and a line feed.
void writeTimeFile(std::ostream& out, double seconds);

// The end of a program's run: the time file `timeName` with the seconds since
// `start`, every file of `outputs` committed, and "Total running time" on the
// console. Returns the exit status: kExitPartialInput when `partialInput`.
int finishRun(ResultFiles& outputs, const std::string& timeName, std::time_t start, bool partialInput);

// One line per code of `codes`, in their order: its count in `result`, or 0.
void writeGraphletVector(std::ostream& out, const evtmotif::CountResult& result,
                         const std::vector<std::string>& codes);

// What a count's files hold besides the counts.
struct CountFileContents {
  std::optional<OrbitList> orbits;                        // the gdv file's columns; none: an empty gdv file
  std::optional<std::string> graphletListFile;            // the vector file over this list file,
  std::optional<std::vector<std::string>> graphletCodes;  // or over these codes
  double seconds = 0;                                     // the time file's figure
  std::optional<std::string> timelineFile;                // the name of the timeline file, of a count by bins
};

// Writes the counts, gdv, vector (when asked for), timeline (of a count by bins) and time files of `names`
// for a count already made, all or none. Returns the names written, in that
// order, or nothing with the message in `*error`. `*mismatchedKeys` is set to
// the number of counted (node, key) pairs whose key the orbit list lacks.
std::optional<std::vector<std::string>> writeCountFiles(const evtmotif::OutputNames& names,
                                                        const evtmotif::CountResult& result,
                                                        const TemporalNetwork& network,
                                                        const CountFileContents& contents,
                                                        std::size_t* mismatchedKeys, std::string* error);

// The files of a significance run: the counts file of the data, then one
// significance file per model.
class SignificanceFiles {
 public:
  // Reserves every file; false, with the message in `*error`, when one cannot be written.
  // `directed`: the files of a directed network ("_dD...").
  bool reserve(const std::string& base, const evtmotif::CountOptions& count,
               const std::vector<evtmotif::ReferenceModel>& models, std::string* error, bool directed = false);
  // Writes them and renames them into place; false with the message in `*error`.
  bool write(const evtmotif::CountResult& observed, const std::vector<evtmotif::ModelStatistics>& models,
             std::string* error);
  // The final names, in the order above.
  const std::vector<std::string>& names() const { return names_; }

 private:
  ResultFiles files_;
  std::vector<std::string> names_;
  std::vector<std::ofstream*> streams_;
};

}  // namespace run
