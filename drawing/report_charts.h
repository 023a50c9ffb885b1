#pragma once

#include <cstddef>
#include <cstdint>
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

// What the timeline chart plots for each bin.
enum class TimelineScale {
  counts,  // the graphlets of the code rooted in the bin
  shares,  // those as a share of every graphlet rooted in the bin
};

// The most frequent codes of a timeline (summed over its bins), at most
// `most`, most frequent first; ties in byte order.
std::vector<std::string> mostFrequentTimelineCodes(const std::vector<TimelineRow>& rows, std::size_t most);

// Bins of a timeline read without a width: the largest width that divides
// every distance between bin starts (1 for a single bin or none).
int64_t inferredBinWidth(const std::vector<TimelineRow>& rows);

// How many bins a timeline chart shows across at most, and the merged width
// it uses: `binWidth` times the smallest factor that keeps the span of
// `rows` within that many columns. Merged bins start at whole multiples of
// the merged width and add up the counts of the bins they cover.
constexpr int64_t kTimelineColumns = 720;
int64_t timelineChartBinWidth(const std::vector<TimelineRow>& rows, int64_t binWidth);

// One line per code of `codes` (class "series s<i>", i from 1 in their order)
// over time: x the bins' starts, y the counts or shares of each bin. In counts,
// a stretch of bins without roots drops to 0; in shares, which are undefined
// there, the line breaks, and a bin alone between breaks is a dot.
std::string timelineChartSvg(const std::vector<TimelineRow>& rows, const std::vector<std::string>& codes,
                             int64_t binWidth, TimelineScale scale);

// Whether a z-score marks a code that stands out.
bool standsOut(double z);
