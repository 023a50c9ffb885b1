#pragma once

// Pieces that the programs' main functions share: console and signal set-up,
// command-line checks, and the removal of a failed run's output files.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace program {

// Lets a write to a closed standard output (a reader such as `head` that has
// quit) fail instead of ending the process: the run goes on, writes its files,
// and the console lines that cannot be written are dropped.
void ignoreBrokenPipe();

// True when the only argument asks for help ("-h" or "--help").
bool onlyArgumentAsksForHelp(int argc, char* argv[]);

// True when `text` is exactly one of `flags` (an option put where a positional
// argument belongs).
bool isOneOf(std::string_view text, std::initializer_list<std::string_view> flags);

// True when `text` has at least one decimal digit; a number written with no
// digit at all (an empty text, "abc") is a mistake, not a 0.
bool holdsDigit(std::string_view text);

// The output files of a run, removed when the run fails, so that an empty or
// partial file never looks like a result. Files are recorded as they are
// opened for writing; unless keep() was called, those that are regular files
// are removed when the record goes out of scope (declare it before the
// streams, so that they are closed first).
class OutputFiles {
 public:
  OutputFiles() = default;
  ~OutputFiles();
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  // A file this run has opened for writing (created or emptied).
  void add(const std::string& fileName) { names_.push_back(fileName); }
  // A file that a writer is about to open: recorded unless it exists and
  // cannot be written, in which case the open fails and leaves it alone.
  void addBeforeOpening(const std::string& fileName);
  // The run has produced its result (complete or with a reported partial input).
  void keep() { kept_ = true; }

 private:
  std::vector<std::string> names_;
  bool kept_ = false;
};

}  // namespace program
