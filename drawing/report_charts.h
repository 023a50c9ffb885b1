#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "drawing/report_input.h"

// The report's charts as inline SVG (class "chart"), painted by the page's
// style sheet. Both show at most a given number of bars and say how many they
// leave out.

// Counts on a log scale, one group per number of events (fewest first); in
// each group the `perGroup` largest counts, largest first.
std::string countsChartSvg(const std::vector<GraphletCountRow>& rows, std::size_t perGroup);

// z-scores as bars left (below the mean) and right (above it) of zero, with
// guides at -2 and 2 and the codes with |z| >= 2 marked; the `most` codes of
// largest |z|, from the highest z down. Codes without a z-score are left out.
std::string zScoreChartSvg(const std::vector<SignificanceRow>& rows, std::size_t most);

// Whether a z-score marks a code that stands out.
bool standsOut(double z);
