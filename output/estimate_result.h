#pragma once

// The result of an estimate of the counts from a sample of the roots, as
// plain records: what the engine gives, the library returns and the
// estimates file writes.

#include <cstdint>
#include <string>
#include <vector>

#include "output/count_result.h"

namespace evtmotif {

// One code's estimate: `estimate` is unbiased over the sample's design, `se`
// its estimated standard error, [low, high] a 95 % interval whose low end is
// never below the graphlets of the code actually counted in the sample.
struct GraphletEstimate {
  std::string code;
  double estimate;
  double se;
  double low;
  double high;

  friend bool operator==(const GraphletEstimate&, const GraphletEstimate&) = default;
};

struct EstimateResult {
  CountStatus status = CountStatus::kComplete;
  std::vector<GraphletEstimate> rows;  // the codes found in the sample, by code, byte order
  double fraction = 1;                 // the expected share of the exact count's work (by its estimate of cost)
  uint64_t seed = 1;
  uint64_t rootsCounted = 0;           // events of the network whose graphlets were counted
  uint64_t roots = 0;                  // events of the network
  uint64_t blocks = 0;                 // blocks of roots the sample was drawn from
  uint64_t blocksCounted = 0;          // of them, the blocks kept
  uint64_t sampledBlocksCounted = 0;   // of those, the blocks not kept for sure, which carry the error
  double totalEstimate = 0;            // of all graphlets
  double totalSe = 0;
  double totalRelativeSe = 0;          // totalSe / totalEstimate, 0 when nothing was found
  CountFigures figures;
};

}  // namespace evtmotif
