/*
 * Compares a loaded network with the model's field by field, starting with the console text and
 * ending with the adjacency lists, so the first check that fails decides which context is
 * reported.
 */
#pragma once

// The check both loader targets make of a loaded network against the model.

#include <algorithm>
#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/reference_model.h"
#include "network/temporal_network.h"

namespace fuzzing {

// Aborts unless the console text, flags, labels and per-node lists are the model's.
inline void checkLoadedNetwork(const TemporalNetwork& network, const reference::Network& expected,
                               bool directed, const std::string& console, const std::string& context) {
  FUZZ_CHECK(console == expected.console,
             context + "\nconsole:  '" + escaped(console) + "'\nexpected: '" + escaped(expected.console) + "'");
  FUZZ_CHECK(network.directed == directed, context);
  FUZZ_CHECK(network.loadReportedError() == expected.partial, context);
  const std::string& detail = network.formatErrorDetail();
  FUZZ_CHECK(detail.empty() == (expected.formatErrorLine == 0) &&
                 (detail.empty() || detail.find(", line " + std::to_string(expected.formatErrorLine) + ": ") !=
                                        std::string::npos),
             context + "\nformat error detail '" + escaped(detail) + "', expected line " +
                 std::to_string(expected.formatErrorLine));
  // The model leaves this at 0 for snapshot series, whose times never decrease.
  FUZZ_CHECK(network.firstOutOfOrderLine() == expected.firstOutOfOrderLine,
             context + "\nfirst line out of time order " + std::to_string(network.firstOutOfOrderLine()) +
                 ", expected " + std::to_string(expected.firstOutOfOrderLine));
  // The four-iterator form also fails on differing sizes; both sides must iterate in the model's
  // sorted label order.
  FUZZ_CHECK(std::equal(network.nodeIds.begin(), network.nodeIds.end(), expected.nodeIds.begin(),
                        expected.nodeIds.end()),
             context + "\nnode ids differ");
  // Order within each list counts too: the model appends entries as lines are read, without
  // sorting by time.
  FUZZ_CHECK(network.adjacency == expected.adjacency,
             context + "\nlists:\n" + adjacencyText(network.adjacency) + "expected:\n" +
                 adjacencyText(expected.adjacency));
}

}  // namespace fuzzing
