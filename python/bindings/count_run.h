#pragma once

#include <memory>
#include <string>

#include "api/evtmotif.h"
#include "bindings/loaded_network.h"

// One count's result together with the network it counted, whose labels the
// orbit counts need.
struct CountRun {
  std::shared_ptr<const LoadedNetwork> network;
  evtmotif::CountOptions options;
  evtmotif::CountResult result;
};

// Raises the Python exception for a count that could not be exact or was
// cancelled; returns for a complete one.
void raiseUnlessComplete(evtmotif::CountStatus status);

// Raises OSError with `message`.
[[noreturn]] void raiseOSError(const std::string& message);
