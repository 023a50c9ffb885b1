// Result files are written aside and renamed when whole: whatever ends a run
// (a failure, a signal, SIGKILL), the files under final names are those of an
// earlier run or those a complete run writes, and no temporary file is left
// behind where the run could remove it.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "run/result_files.h"
#include "test_support.h"

namespace {

using testing_support::readFile;
using testing_support::ScratchDir;

std::map<std::string, std::string> filesIn(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files[entry.path().filename().string()] = entry.is_regular_file() ? readFile(entry.path().string()) : "<other>";
  }
  return files;
}

bool holdsTemporaryFile(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().find(".partial-") != std::string::npos) return true;
  }
  return false;
}

mode_t modeOf(const std::string& name) {
  struct stat status {};
  ::stat(name.c_str(), &status);
  return status.st_mode & 07777;
}

TEST(ResultFiles, CommitReplacesTheEarlierFilesAndLeavesNothingElse) {
  const ScratchDir dir;
  const std::string earlier = dir.write("counts.txt", "earlier\n");
  ::chmod(earlier.c_str(), 0640);
  {
    run::ResultFiles files;
    *files.open(earlier) << "new counts\n";
    *files.open(dir.file("gdv.txt")) << "new gdv\n";
    // Nothing under a final name changes before the commit.
    EXPECT_EQ(readFile(earlier), "earlier\n");
    EXPECT_FALSE(testing_support::fileExists(dir.file("gdv.txt")));
    std::string failed;
    ASSERT_TRUE(files.commit(&failed)) << failed;
  }
  EXPECT_EQ(filesIn(dir.path()), (std::map<std::string, std::string>{{"counts.txt", "new counts\n"},
                                                                     {"gdv.txt", "new gdv\n"}}));
  EXPECT_EQ(modeOf(earlier), 0640u);  // a replaced file keeps its mode
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(modeOf(dir.file("gdv.txt")), 0666u & ~mask);  // a new one gets a new file's
}

TEST(ResultFiles, ARunThatDoesNotCommitLeavesEveryEarlierFile) {
  const ScratchDir dir;
  dir.write("counts.txt", "earlier\n");
  {
    run::ResultFiles files;
    *files.open(dir.file("counts.txt")) << "half a result";
    *files.open(dir.file("gdv.txt")) << "half a result";
    EXPECT_TRUE(holdsTemporaryFile(dir.path()));
  }
  EXPECT_EQ(filesIn(dir.path()), (std::map<std::string, std::string>{{"counts.txt", "earlier\n"}}));
}

TEST(ResultFiles, ASymbolicLinkIsFollowedAndKept) {
  const ScratchDir dir;
  std::filesystem::create_directory(dir.file("store"));
  const std::string target = dir.write("store/counts.txt", "earlier\n");
  std::filesystem::create_symlink("store/counts.txt", dir.file("counts.txt"));
  run::ResultFiles files;
  *files.open(dir.file("counts.txt")) << "new\n";
  std::string failed;
  ASSERT_TRUE(files.commit(&failed));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("counts.txt")));
  EXPECT_EQ(readFile(target), "new\n");
  EXPECT_EQ(filesIn(dir.file("store")).size(), 1u);
}

TEST(ResultFiles, NamesThatCannotBeWrittenAreRefusedBeforeAnythingIsWritten) {
  const ScratchDir dir;
  std::filesystem::create_directory(dir.file("folder"));
  const std::string readOnly = dir.write("read_only.txt", "kept\n");
  ::chmod(readOnly.c_str(), 0444);
  const bool root = ::geteuid() == 0;  // root may write any file
  for (const std::string& name : {dir.file("folder"), dir.file("missing/counts.txt"), readOnly}) {
    if (name == readOnly && root) continue;
    SCOPED_TRACE(name);
    run::ResultFiles files;
    EXPECT_EQ(files.open(name), nullptr);
  }
  EXPECT_EQ(readFile(readOnly), "kept\n");
  EXPECT_FALSE(holdsTemporaryFile(dir.path()));
}

// A program run in `dir` with its standard streams in files there.
struct Started {
  pid_t pid = -1;
};

Started start(const std::string& program, const std::vector<std::string>& arguments, const ScratchDir& dir) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
    const int out = ::open("stdout.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open("stderr.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  return Started{pid};
}

int waitFor(const Started& started) {
  int status = 0;
  ::waitpid(started.pid, &status, 0);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

// Waits until the run has its temporary files, that is until it is counting.
void waitUntilWriting(const ScratchDir& dir) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!holdsTemporaryFile(dir.path()) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// `events` lines among `nodes` nodes, event i at time i / perSecond, its
// second node `step` places on from its first.
std::string eventLines(int events, int nodes, int step, int perSecond) {
  std::ostringstream text;
  for (int i = 0; i < events; ++i) text << 'n' << i % nodes << "\tn" << (i + step) % nodes << '\t' << i / perSecond << '\n';
  return text.str();
}

// 600 events among 6 nodes one second apart: with k 9 and a window of 600 s,
// a count of many seconds.
std::string longCountInput() { return eventLines(600, 6, 1, 1); }

struct SignalCase {
  int signal;
  const char* name;
};

TEST(InterruptedRun, RemovesItsTemporaryFilesSaysSoAndKeepsEarlierResults) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> programs{
      {testing_support::kEvtmotif, {"in.tsv", "9", "9", "600", "out", "-q", "-p", "2"}},
      {testing_support::kEvtmotifSignificance, {"in.tsv", "9", "9", "600", "out", "-q", "-p", "2", "-r", "5"}},
  };
  for (const SignalCase& c : {SignalCase{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}}) {
    for (const auto& [program, arguments] : programs) {
      SCOPED_TRACE(std::string(c.name) + " " + program);
      const ScratchDir dir;
      dir.write("in.tsv", longCountInput());
      dir.write("out_dcounts_9_9_600.txt", "an earlier result\n");
      const Started run = start(program, arguments, dir);
      waitUntilWriting(dir);
      ::kill(run.pid, c.signal);
      EXPECT_EQ(waitFor(run), 128 + c.signal);
      const std::string name = std::filesystem::path(program).filename().string();
      std::string said = "\n";
      said += name;
      said += ": stopped by ";
      said += c.name;
      said += "; no result was written\n";
      EXPECT_EQ(readFile(dir.file("stderr.log")), said);
      std::map<std::string, std::string> left = filesIn(dir.path());
      std::vector<std::string> names;
      for (const auto& entry : left) names.push_back(entry.first);
      EXPECT_EQ(names, (std::vector<std::string>{"in.tsv", "out_dcounts_9_9_600.txt", "stderr.log", "stdout.log"}));
      EXPECT_EQ(left["out_dcounts_9_9_600.txt"], "an earlier result\n");
    }
  }
}

// Killed at any moment, a run leaves under each final name either what was
// there before or what a complete run writes, never part of a file.
TEST(KilledRun, NeverLeavesAPartOfAFileUnderItsName) {
  // A run of some 50 ms here whose gdv file is about a megabyte, over every
  // orbit key of its limits: the kills below fall while it loads, counts,
  // writes and after it has ended.
  const ScratchDir complete;
  const std::string input = eventLines(60000, 3000, 7, 20);
  complete.write("in.tsv", input);
  ASSERT_EQ(testing_support::runProgram(testing_support::kEvtmotifCatalog, {"4", "4", "cat"},
                                        complete.path().string()).exitStatus, 0);
  const std::string orbits = readFile(complete.file("cat_orbits_4_4.txt"));
  const std::vector<std::string> arguments{"in.tsv", "4", "4", "30", "out", "-q", "-p", "2", "-g", "orbits.txt"};
  complete.write("orbits.txt", orbits);
  ASSERT_EQ(waitFor(start(testing_support::kEvtmotif, arguments, complete)), 0);
  std::map<std::string, std::string> whole = filesIn(complete.path());

  for (const int delayMilliseconds : {0, 5, 10, 20, 30, 40, 50, 60, 80, 120, 200, 400}) {
    SCOPED_TRACE(delayMilliseconds);
    const ScratchDir dir;
    dir.write("in.tsv", input);
    dir.write("orbits.txt", orbits);
    dir.write("out_dgdv_4_4_30.txt", "an earlier result\n");
    const Started run = start(testing_support::kEvtmotif, arguments, dir);
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMilliseconds));
    ::kill(run.pid, SIGKILL);
    waitFor(run);
    for (const auto& [name, content] : filesIn(dir.path())) {
      if (name.find(".partial-") != std::string::npos || name == "stdout.log" || name == "stderr.log") continue;
      SCOPED_TRACE(name);
      if (name == "out_dgdv_4_4_30.txt" && content == "an earlier result\n") continue;
      // Compared without printing: a gdv file is a megabyte.
      EXPECT_TRUE(testing_support::maskTimes(content) == testing_support::maskTimes(whole[name]))
          << name << " holds " << content.size() << " bytes, the complete run's " << whole[name].size();
    }
  }
}

}  // namespace
