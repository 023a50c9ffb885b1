#pragma once

#include <ostream>

#include "output/estimate_result.h"

// The estimates file: a header line "code<TAB>estimate<TAB>se<TAB>low<TAB>high",
// then one line per row of `result`, in its order, each number written as
// printf's %.6f writes it (as the significance file writes its decimals).
void writeEstimatesFile(const evtmotif::EstimateResult& result, std::ostream& out);
