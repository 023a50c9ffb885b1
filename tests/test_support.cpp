/*
 * Gives the tests their surroundings: throwaway directories, runs of built programs, masks for
 * console text that changes between runs, and random event lists. A run forks, points the child's
 * output streams at files in a ScratchDir, applies the settings asked for and executes the
 * program, and the parent reads those files back once the child has ended. The generator draws
 * from an engine owned by the caller, so the engine's state and the settings together decide the
 * list.
 */
#include "tests/test_support.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

const char* const kEvtmotif = EVTMOTIF_BIN;
const char* const kEvtmotifLite = EVTMOTIF_LITE_BIN;
const char* const kEvtmotifCatalog = EVTMOTIF_CATALOG_BIN;
const char* const kEvtmotifReport = EVTMOTIF_REPORT_BIN;
const char* const kEvtmotifSignificance = EVTMOTIF_SIGNIFICANCE_BIN;

ScratchDir::ScratchDir() {
  // The counter tells apart directories of one process and the process id those of processes
  // running side by side. The random number covers a reused process id, since create_directories
  // accepts a directory that already exists.
  static std::atomic<int> counter{0};
  std::random_device seed;
  path_ = std::filesystem::temp_directory_path() /
          ("evtmotif_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" +
           std::to_string(seed()));
  std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  // The overload with an error code reports a failed removal instead of throwing; an exception
  // leaving a destructor would end the whole test runner.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::write(const std::string& name, const std::string& content) const {
  const std::string full = file(name);
  // Opening truncates, so a test can write a shorter text under the same name. Binary mode keeps
  // carriage returns as given.
  std::ofstream out(full, std::ios::binary);
  out << content;
  return full;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  // A file that cannot be opened gives an empty string, just like an empty file.
  content << in.rdbuf();
  return content.str();
}

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

std::string sourceFile(const std::string& relative) {
  return std::string(EVTMOTIF_TEST_DIR) + "/" + relative;
}

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& workingDir) {
  return runProgram(program, arguments, workingDir, RunSettings{});
}

// The tests of __has_feature are nested because a compiler without it could not parse the call,
// even behind a defined() check in the same condition.
bool builtWithAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

namespace {

// In the child, before exec: the settings of a run.
void applySettings(const RunSettings& settings) {
  // Soft and hard limit are set together, and both survive exec. Failures here leave through
  // _exit, which skips the exit handlers and stream buffers copied from the test runner.
  if (settings.addressSpaceLimit > 0) {
    const rlimit limit{settings.addressSpaceLimit, settings.addressSpaceLimit};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(127);
  }
  if (settings.cpus > 0) {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (::sched_getaffinity(0, sizeof mask, &mask) != 0) ::_exit(127);
    cpu_set_t first;
    CPU_ZERO(&first);
    int taken = 0;
    // Picks the lowest CPUs the process may already use: with a mask of 2, 3 and 6 and cpus 2, it
    // takes 2 and 3. A request larger than the mask takes the whole mask.
    for (std::size_t cpu = 0; cpu < static_cast<std::size_t>(CPU_SETSIZE) && taken < settings.cpus; ++cpu) {
      if (CPU_ISSET(cpu, &mask)) {
        CPU_SET(cpu, &first);
        ++taken;
      }
    }
    if (::sched_setaffinity(0, sizeof first, &first) != 0) ::_exit(127);
  }
  if (settings.closedStdout) {
    // Replaces the capture file opened before this call, so ProgramRun::out stays empty for such a
    // run.
    int ends[2];
    if (::pipe(ends) != 0 || ::dup2(ends[1], STDOUT_FILENO) < 0) ::_exit(127);
    ::close(ends[0]);  // no reader: every write to standard output fails
    ::close(ends[1]);
    // An ignored signal stays ignored across exec, so the program would otherwise get a write
    // error instead of being ended by the signal.
    std::signal(SIGPIPE, SIG_DFL);  // as a shell leaves it, whatever this test runner set
  }
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& workingDir, const RunSettings& settings) {
  // Lives until both files have been read. The child leaves through execv or _exit, neither of
  // which destroys its copy and so removes the directory under the parent.
  const ScratchDir capture;
  const std::string outPath = capture.file("stdout");
  const std::string errPath = capture.file("stderr");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  // The program runs in a process group of its own, set on both sides of the
  // fork so that it holds before either goes on. mpirun ends a job by
  // signalling the process group of each of its ranks, and a rank that has
  // not yet left mpirun's group would carry that signal to every process of
  // the group mpirun was started in: the test runner and all that started it.
  if (child > 0) ::setpgid(child, child);
  if (child == 0) {
    ::setpgid(0, 0);
    // Comes before execv, so a relative program path is resolved against workingDir; execv does
    // not search PATH.
    if (::chdir(workingDir.c_str()) != 0) ::_exit(127);
    if (!std::freopen(outPath.c_str(), "w", stdout) || !std::freopen(errPath.c_str(), "w", stderr)) {
      ::_exit(127);
    }
    applySettings(settings);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ProgramRun run;
  // Follows the shell: exit code 3 gives 3, and death by signal 11 gives 139. A child that could
  // not be set up or executed shows as 127.
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = readFile(outPath);
  run.err = readFile(errPath);
  return run;
}

namespace {

// Replaces the number after every occurrence of `label` with <T>.
std::string maskNumberAfter(std::string text, const std::string& label) {
  for (std::size_t at = text.find(label); at != std::string::npos; at = text.find(label, at)) {
    at += label.size();
    // The set covers exponents, so 1.5e-05 is masked as one number. The number must follow the
    // label directly; otherwise the length is 0 and the text stays.
    const std::size_t end = text.find_first_not_of("0123456789.e+-", at);
    const std::size_t length = (end == std::string::npos ? text.size() : end) - at;
    if (length > 0) text.replace(at, length, "<T>");
  }
  return text;
}

}  // namespace

std::string maskTimes(std::string text) {
  for (const char* label : {"CPU time: ", "; wall time:", "Total running time: ", "Running Time(sec): "}) {
    text = maskNumberAfter(std::move(text), label);
  }
  return text;
}

std::string maskProgram(std::string text, const std::string& program) {
  for (std::size_t at = text.find(program); at != std::string::npos; at = text.find(program, at)) {
    text.replace(at, program.size(), "PROGRAM");
  }
  return text;
}

std::vector<GeneratedEvent> generateEvents(std::mt19937_64& random, const GeneratorSettings& settings) {
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  std::uniform_int_distribution<int32_t> node(1, settings.nodes);
  std::uniform_int_distribution<int64_t> anyTime(0, settings.timeSpan);
  std::uniform_int_distribution<int64_t> smallStep(0, 3);
  std::vector<GeneratedEvent> events;
  int64_t time = 0;
  while (static_cast<int>(events.size()) < settings.events) {
    // Repeats labels, their order and the time. The first event has nothing to repeat, and then no
    // random number is drawn for this choice either.
    if (!events.empty() && chance(random) < settings.duplicateProbability) {
      events.push_back(events.back());
      continue;
    }
    // A burst may run past timeSpan: from 59, a step of 3 gives 62. A fresh time may lie before
    // the previous one, hence the sort at the end.
    time = chance(random) < settings.burstProbability ? time + smallStep(random) : anyTime(random);
    int32_t a = chance(random) < settings.hubProbability ? 1 : node(random);
    int32_t b = node(random);
    // A self loop is drawn again without counting as an event, so settings.nodes must be at least
    // 2 for the loop to finish.
    if (a == b) continue;
    // Lets the hub appear on either side of a line.
    if (chance(random) < 0.5) std::swap(a, b);
    events.push_back(GeneratedEvent{a, b, time});
  }
  if (settings.timeOrdered) {
    // A stable sort keeps events of equal time in the order drawn, so ties do not depend on the
    // library's sorting method.
    std::stable_sort(events.begin(), events.end(),
                     [](const GeneratedEvent& x, const GeneratedEvent& y) { return x.time < y.time; });
  }
  return events;
}

std::string eventListText(const std::vector<GeneratedEvent>& events) {
  std::string text;
  for (const GeneratedEvent& e : events) {
    text += std::to_string(e.node1) + "\t" + std::to_string(e.node2) + "\t" + std::to_string(e.time) + "\n";
  }
  return text;
}

}  // namespace testing_support
