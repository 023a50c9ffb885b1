#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drawing/report_input.h"

// The report of one run as a self-contained HTML page: inline CSS and SVG,
// nothing fetched, so it opens offline.

// Lines of the timeline charts at most: beyond that colours cannot be told apart.
constexpr std::size_t kTimelineSeries = 8;

struct ReportInput {
  std::string title;  // empty: made from the counts file's name
  std::string countsFileName;
  std::vector<GraphletCountRow> counts;
  std::optional<RunLimits> limits;   // from the counts file's name, when it follows the pattern
  std::string significanceFileName;  // empty without a significance file
  std::vector<SignificanceRow> significance;
  std::string timelineFileName;  // empty without a timeline file
  std::vector<TimelineRow> timeline;
  int64_t binWidth = 1;  // of the timeline: from its name, else inferred from its starts
  std::size_t top = 30;  // rows of the table of most frequent graphlets; also bars per chart group
  bool estimates = false;                 // the counts are the estimates of an estimates file
  std::optional<double> sampleFraction;   // the fraction of work those were estimated from, when known
};

// The page shows the run's limits, the totals by number of events and nodes,
// the `top` most frequent graphlets with their drawings, a log-scale bar chart
// of the counts by number of events and, with a significance file, a chart of
// its z-scores and, with a timeline file, the most frequent codes over time
// (at most kTimelineSeries of them, fewer when `top` is smaller). Estimates
// show their 95 % intervals in the table and as error bars in the chart, and
// the page says that its figures are estimates.
std::string renderReportPage(const ReportInput& input);
