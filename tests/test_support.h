#pragma once

// Helpers shared by the tests: scratch directories, files, console capture,
// running the built programs, and a seeded generator of temporal networks.

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "network/event.h"

// Readable events in test failure messages.
inline void PrintTo(const TEvent& e, std::ostream* out) {
  *out << "(" << e.time << ", " << e.node1 << ", " << e.node2 << ")";
}

namespace testing_support {

// A fresh directory under the system's temporary directory, removed on destruction.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes `content` to `name` inside the directory and returns the full path.
  std::string write(const std::string& name, const std::string& content) const;
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

// Path of a file under tests/ in the source tree.
std::string sourceFile(const std::string& relative);

struct ProgramRun {
  int exitStatus = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs `program` with `arguments` in directory `workingDir`, capturing both streams.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& workingDir);

// The surroundings of a run that a user may set up around a program.
struct RunSettings {
  std::size_t addressSpaceLimit = 0;  // bytes (ulimit -v); 0: none
  bool closedStdout = false;          // standard output a pipe whose reader has quit (`| head`)
  int cpus = 0;                       // run on the first `cpus` CPUs of the mask (taskset); 0: all
};
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& workingDir, const RunSettings& settings);

// True in a build with AddressSanitizer, which cannot run under an address space limit.
bool builtWithAddressSanitizer();

// Console text with the times after "CPU time: ", "; wall time:", "Total
// running time: " and "Running Time(sec): " replaced by <T>: they differ from
// run to run, everything else must match byte for byte.
std::string maskTimes(std::string text);
// The text with every occurrence of `program` (usage texts name the program as
// invoked) replaced by PROGRAM.
std::string maskProgram(std::string text, const std::string& program);

extern const char* const kEvtmotif;
extern const char* const kEvtmotifLite;
extern const char* const kEvtmotifCatalog;
extern const char* const kEvtmotifReport;
extern const char* const kEvtmotifSignificance;

// One generated input line: labels and time.
struct GeneratedEvent {
  int32_t node1;
  int32_t node2;
  int64_t time;
};

struct GeneratorSettings {
  int nodes = 8;
  int events = 40;
  int64_t timeSpan = 60;
  double burstProbability = 0.3;      // next event at the same or a close time
  double duplicateProbability = 0.1;  // repeat the previous line
  double hubProbability = 0.3;        // one endpoint is node 1
  bool timeOrdered = true;
};

// A random event list with bursts, duplicates, hubs and equal time stamps; no self loops.
std::vector<GeneratedEvent> generateEvents(std::mt19937_64& random, const GeneratorSettings& settings);

// The events as the text of an event-list file ("a<TAB>b<TAB>t" lines).
std::string eventListText(const std::vector<GeneratedEvent>& events);

}  // namespace testing_support
