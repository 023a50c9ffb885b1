#include "apps/program_support.h"

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <system_error>

namespace program {

void ignoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

bool onlyArgumentAsksForHelp(int argc, char* argv[]) {
  return argc == 2 && isOneOf(argv[1], {"-h", "--help"});
}

bool isOneOf(std::string_view text, std::initializer_list<std::string_view> flags) {
  for (const std::string_view flag : flags) {
    if (text == flag) return true;
  }
  return false;
}

bool holdsDigit(std::string_view text) {
  return text.find_first_of("0123456789") != std::string_view::npos;
}

void OutputFiles::addBeforeOpening(const std::string& fileName) {
  std::error_code ignored;
  if (std::filesystem::exists(fileName, ignored) && ::access(fileName.c_str(), W_OK) != 0) return;
  add(fileName);
}

OutputFiles::~OutputFiles() {
  if (kept_) return;
  for (const std::string& name : names_) {
    std::error_code ignored;
    // Never a directory or a device that stood where an output was meant to go.
    if (std::filesystem::is_regular_file(name, ignored)) std::filesystem::remove(name, ignored);
  }
}

}  // namespace program
