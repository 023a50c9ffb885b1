/*
 * Gives the output files of a run their contents and puts them in place together. Each function
 * opens its files through a ResultFiles object, fills the streams it gets back, and calls commit
 * last, so a failure before that point returns with no file committed. finishRun closes a run
 * whose other files the caller has already opened, writeCountFiles does the whole job for a
 * finished count, and SignificanceFiles splits it into reserve before the counting and write after
 * it.
 */
#include "run/run_files.h"

#include <algorithm>
#include <iostream>

#include "run/arguments.h"
#include "run/exit_status.h"
#include "run/messages.h"

namespace run {

void writeTimeFile(std::ostream& out, double seconds) { out << "Running Time(sec): " << seconds << '\n'; }

int finishRun(ResultFiles& outputs, const std::string& timeName, std::time_t start, bool partialInput) {
  // Taken once, before the commit, so the time file and the console show the same figure and
  // neither includes the renaming.
  const double elapsed = std::difftime(std::time(nullptr), start);
  std::ofstream* timeFile = outputs.open(timeName);
  if (timeFile == nullptr) return fail(unableToWrite(timeName));
  writeTimeFile(*timeFile, elapsed);
  std::string failed;
  if (!outputs.commit(&failed)) return fail(unableToWrite(failed));
  std::cout << "Total running time: " << elapsed << " seconds" << std::endl;
  // Partial input still gets its files committed; only the exit status tells the caller about it.
  return partialInput ? kExitPartialInput : kExitClean;
}

void writeGraphletVector(std::ostream& out, const evtmotif::CountResult& result,
                         const std::vector<std::string>& codes) {
  for (const std::string& code : codes) {
    // The binary search relies on graphletCounts being in ascending order of code; codes itself
    // may be in any order and may repeat.
    const auto found = std::lower_bound(
        result.graphletCounts.begin(), result.graphletCounts.end(), code,
        [](const evtmotif::GraphletCount& entry, const std::string& wanted) { return entry.code < wanted; });
    // lower_bound gives the first entry not below the wanted code, so equality must still be
    // checked: with counts for "0101" and "0112", a search for "0102" lands on "0112" and writes
    // 0.
    if (found != result.graphletCounts.end() && found->code == code) {
      out << found->count << '\n';
    } else {
      out << "0\n";
    }
  }
}

std::optional<std::vector<std::string>> writeCountFiles(const evtmotif::OutputNames& names,
                                                        const evtmotif::CountResult& result,
                                                        const TemporalNetwork& network,
                                                        const CountFileContents& contents,
                                                        std::size_t* mismatchedKeys, std::string* error) {
  auto unwritable = [&](const std::string& name) {
    *error = unableToWrite(name);
    return std::optional<std::vector<std::string>>();
  };
  ResultFiles files;
  std::vector<std::string> written{names.counts, names.gdv};
  std::ofstream* counts = files.open(names.counts);
  if (counts == nullptr) return unwritable(names.counts);
  std::ofstream* gdv = files.open(names.gdv);
  if (gdv == nullptr) return unwritable(names.gdv);
  evtmotif::writeCountsFile(result, *counts);
  *mismatchedKeys = 0;
  if (contents.orbits) {
    evtmotif::writeGdvFile(*gdv, result, *contents.orbits, network,
                           [&](std::string_view) { ++*mismatchedKeys; });
  }
  // When both are set, the list file wins and graphletCodes is ignored.
  if (contents.graphletListFile || contents.graphletCodes) {
    written.push_back(names.graphletVector);
    if (contents.graphletListFile) {
      const std::optional<std::string> vector = files.reserve(names.graphletVector);
      // The counts are passed by their temporary name because the final name does not hold this
      // run's counts until commit. This is why the counts are written further up.
      if (!vector || !writeVectorFile(*contents.graphletListFile, *vector, files.temporaryName(names.counts))) {
        return unwritable(names.graphletVector);
      }
    } else {
      std::ofstream* vector = files.open(names.graphletVector);
      if (vector == nullptr) return unwritable(names.graphletVector);
      writeGraphletVector(*vector, result, *contents.graphletCodes);
    }
  }
  if (contents.timelineFile) {
    std::ofstream* timeline = files.open(*contents.timelineFile);
    if (timeline == nullptr) return unwritable(*contents.timelineFile);
    writeTimelineFile(result.timeline, *timeline);
    written.push_back(*contents.timelineFile);
  }
  std::ofstream* time = files.open(names.time);
  if (time == nullptr) return unwritable(names.time);
  writeTimeFile(*time, contents.seconds);
  written.push_back(names.time);
  std::string failed;
  // Committing comes after the last write, and the list of names is returned only if it succeeds.
  if (!files.commit(&failed)) return unwritable(failed);
  return written;
}

bool SignificanceFiles::reserve(const std::string& base, const evtmotif::CountOptions& count,
                                const std::vector<evtmotif::ReferenceModel>& models, std::string* error,
                                bool directed) {
  names_ =
      evtmotif::significanceFileNames(base, count.k_max, count.n_max, count.delta_t, count.causal, models, directed);
  // The counts file goes in front, which shifts each model's file up by one; write relies on that
  // offset.
  names_.insert(names_.begin(),
                evtmotif::outputNames(base, count.k_max, count.n_max, count.delta_t, count.causal, directed).counts);
  for (const std::string& name : names_) {
    // streams_ stays parallel to names_. It is only appended to while names_ is replaced, so
    // reserve is meant to be called once per object.
    streams_.push_back(files_.open(name));
    if (streams_.back() == nullptr) {
      *error = unableToWrite(name);
      return false;
    }
  }
  return true;
}

bool SignificanceFiles::write(const evtmotif::CountResult& observed,
                              const std::vector<evtmotif::ModelStatistics>& models, std::string* error) {
  evtmotif::writeCountsFile(observed, *streams_[0]);
  // models must be in the order given to reserve and no longer than that list: with two models,
  // models[0] goes to streams_[1] and models[1] to streams_[2].
  for (std::size_t m = 0; m < models.size(); ++m) evtmotif::writeSignificanceFile(models[m].codes, *streams_[m + 1]);
  std::string failed;
  if (!files_.commit(&failed)) {
    *error = unableToWrite(failed);
    return false;
  }
  return true;
}

}  // namespace run
