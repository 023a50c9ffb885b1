#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "network/temporal_network.h"

// A network as the package holds it: loaded once, then only read, so counts
// may run on it without the GIL while Python keeps a reference.
struct LoadedNetwork {
  std::unique_ptr<TemporalNetwork> network;
  std::vector<std::string> messages;    // the loader's console lines, without line feeds
  std::vector<std::string> labelsById;  // label of node id i at i - 1
};

// Collects the text a loader or writer would print and cuts it into lines.
class ConsoleLines {
 public:
  void append(std::string_view text) { text_.append(text); }
  std::vector<std::string> lines() const;

 private:
  std::string text_;
};
