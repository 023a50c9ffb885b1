#include "run/result_files.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace run {

// The temporary files of every ResultFiles in the process, for the signal
// handler: a list that only grows, whose entries are marked dead instead of
// freed, so that a handler can walk it at any moment without a lock.
struct Pending {
  std::string name;
  std::atomic<bool> live{true};
  Pending* next = nullptr;
};

namespace {

std::atomic<Pending*> pendingFiles{nullptr};

// A new entry holding `pattern`, listed before the file is made from it: a
// signal that comes while it is made finds the name in the list.
Pending* addPending(const std::string& pattern) {
  auto* entry = new Pending;
  entry->name = pattern;
  entry->next = pendingFiles.load();
  while (!pendingFiles.compare_exchange_weak(entry->next, entry)) {
  }
  return entry;
}

// The end of a chain of symbolic links at `name` (at most 40, as the kernel
// follows), or `name` itself.
std::string followLinks(const std::string& name) {
  std::filesystem::path path = name;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code error;
    if (!std::filesystem::is_symlink(path, error)) break;
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error) break;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path.string();
}

// The mode a new file gets: 0666 less the process's umask.
mode_t newFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

// Signals wait while the files are renamed: a run is stopped before its
// first rename or after its last.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_{};
};

}  // namespace

std::optional<std::string> ResultFiles::reserve(const std::string& finalName) {
  File file;
  file.finalName = finalName;
  file.target = followLinks(finalName);
  struct stat status {};
  mode_t mode = 0;
  if (::stat(file.target.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return std::nullopt;
    if (!S_ISREG(status.st_mode)) {
      // A device or a pipe is written in place, as any writer would.
      if (::access(file.target.c_str(), W_OK) != 0) return std::nullopt;
      file.temporaryName = file.target;
      files_.push_back(std::move(file));
      return files_.back().temporaryName;
    }
    // A file the user has made read-only keeps its protection.
    if (::access(file.target.c_str(), W_OK) != 0) return std::nullopt;
    mode = status.st_mode & 07777;
  } else {
    mode = newFileMode();
  }
  Pending* pending = addPending(file.target + ".partial-XXXXXX");
  // mkstemp writes the name into the listed entry itself, then creates the file.
  const int descriptor = ::mkstemp(pending->name.data());
  if (descriptor < 0) {
    pending->live.store(false);
    return std::nullopt;
  }
  file.pending = pending;
  ::fchmod(descriptor, mode);
  ::close(descriptor);
  file.temporaryName = pending->name;
  files_.push_back(std::move(file));
  return files_.back().temporaryName;
}

std::ofstream* ResultFiles::open(const std::string& finalName) {
  const std::optional<std::string> temporary = reserve(finalName);
  if (!temporary) return nullptr;
  File& file = files_.back();
  file.stream = std::make_unique<std::ofstream>(*temporary, std::ios::binary | std::ios::trunc);
  if (!*file.stream) return nullptr;
  return file.stream.get();
}

const std::string& ResultFiles::temporaryName(const std::string& finalName) const {
  for (const File& file : files_) {
    if (file.finalName == finalName) return file.temporaryName;
  }
  return finalName;
}

bool ResultFiles::commit(std::string* failedName) {
  for (File& file : files_) {
    if (!file.stream) continue;
    if (file.stream->is_open()) file.stream->close();  // a writer may have closed it already
    if (file.stream->fail()) {
      *failedName = file.finalName;
      return false;
    }
  }
  const SignalsHeld held;
  for (File& file : files_) {
    if (file.pending == nullptr) continue;
    if (std::rename(file.temporaryName.c_str(), file.target.c_str()) != 0) {
      *failedName = file.finalName;
      return false;
    }
    file.pending->live.store(false);
    file.pending = nullptr;
  }
  committed_ = true;
  return true;
}

ResultFiles::~ResultFiles() {
  for (File& file : files_) {
    if (file.stream) file.stream->close();
    if (file.pending == nullptr) continue;
    ::unlink(file.temporaryName.c_str());
    file.pending->live.store(false);
  }
}

namespace {

// Written by the handler, so made before any signal can come.
std::string stopLines[3];

int stopLineIndex(int signal) { return signal == SIGINT ? 0 : signal == SIGTERM ? 1 : 2; }

extern "C" void removeResultsAndStop(int signal) {
  for (Pending* entry = pendingFiles.load(); entry != nullptr; entry = entry->next) {
    if (entry->live.load()) ::unlink(entry->name.c_str());
  }
  const std::string& line = stopLines[stopLineIndex(signal)];
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
  ::_exit(128 + signal);
}

}  // namespace

void removeResultsOnSignals(std::string_view program, bool speaks) {
  const std::string name = std::filesystem::path(program).filename().string();
  const char* signalNames[3] = {"SIGINT", "SIGTERM", "SIGHUP"};
  // The handler may be installed again: it never runs while the lines change.
  sigset_t held;
  sigemptyset(&held);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signal);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &held, &before);
  for (int i = 0; i < 3; ++i) {
    stopLines[i] = speaks ? "\n" + name + ": stopped by " + signalNames[i] + "; no result was written\n" : "";
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  struct sigaction action {};
  action.sa_handler = removeResultsAndStop;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signal);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

}  // namespace run
