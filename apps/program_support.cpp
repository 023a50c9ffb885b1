#include "apps/program_support.h"

#include <csignal>
#include <cstdio>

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

OutputFiles::~OutputFiles() {
  if (kept_) return;
  for (const std::string& name : names_) std::remove(name.c_str());
}

}  // namespace program
