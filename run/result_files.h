#pragma once

// The result files of one run, written aside and renamed when whole: each
// file is written to a temporary file beside it ("<name>.partial-XXXXXX"),
// and commit() renames every one over its final name once all are written
// and closed. A run that fails, throws, is interrupted or killed leaves the
// files that had those names before as they were, and never part of a file
// under a final name.

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace run {

class ResultFiles {
 public:
  ResultFiles() = default;
  // Removes the temporary files of a run that did not commit.
  ~ResultFiles();
  ResultFiles(const ResultFiles&) = delete;
  ResultFiles& operator=(const ResultFiles&) = delete;

  // Creates the temporary file of `finalName` and returns its name, or
  // nothing when `finalName` cannot be written: its folder does not take a
  // new file, or it names a folder, or a file this user may not write. A
  // symbolic link at `finalName` is followed: the file it points to is
  // replaced. An existing file that is not a regular file (a device, a pipe)
  // is written in place.
  std::optional<std::string> reserve(const std::string& finalName);

  // reserve(), and a stream on the temporary file; nullptr when it fails.
  std::ofstream* open(const std::string& finalName);

  // The temporary file of `finalName`, as reserve() returned it.
  const std::string& temporaryName(const std::string& finalName) const;

  // Closes the streams and renames every temporary file over its final name,
  // in the order reserved. False, with the final name of the file that could
  // not be written in `*failedName`, when a stream failed or a rename did; the
  // files not yet renamed are removed then.
  bool commit(std::string* failedName);

 private:
  struct File {
    std::string finalName;      // as the run names it
    std::string target;         // what the rename replaces (the end of a symbolic link)
    std::string temporaryName;  // equal to target when written in place
    std::unique_ptr<std::ofstream> stream;
    struct Pending* pending = nullptr;  // its entry in the list that signal handlers clear
  };
  std::vector<File> files_;
  bool committed_ = false;
};

// From now on SIGINT, SIGTERM and SIGHUP remove every temporary file that a
// ResultFiles holds, write "<program>: stopped by <signal>; no result was
// written" on standard error and end the process with 128 + the signal's
// number (130, 143, 129). `program` is argv[0]; its last path component is
// shown. With `speaks` false the line is left out (the ranks of an MPI job
// but the first, which all receive the signal).
void removeResultsOnSignals(std::string_view program, bool speaks = true);

}  // namespace run
