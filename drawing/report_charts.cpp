/*
 * Builds each chart as one SVG string. The rows are first selected, ordered and measured, because
 * the scales and the opening tag need the extent of the data, and then drawn by appending elements
 * in paint order. The small helpers write single elements with coordinates rounded to one decimal;
 * the chart functions own the scales and turn values into x and y through local lambdas. Colours
 * and fonts come from class names alone, so a renamed class also needs a change in the style
 * sheet. Timeline rows must arrive in time order with a positive bin width, since the bin
 * arithmetic works from the first and last row and from neighbouring ones.
 */
#include "drawing/report_charts.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <limits>
#include <optional>

#include "drawing/html_text.h"

namespace {

// Sizes in SVG units; the chart font is 12 units of a monospace face.
constexpr double kCharWidth = 7.3;
constexpr double kRowHeight = 18;
// A bar of 12 units in a row of 18 leaves (18 - 12) / 2 = 3 units free above and below it.
constexpr double kBarHeight = 12;
constexpr double kGroupHeight = 28;
constexpr double kAxisHeight = 24;
constexpr double kBottomPadding = 8;

// The leading space lets calls be chained directly after an element name or another attribute.
std::string attribute(const char* name, double value) { return std::string(" ") + name + "=\"" + fixedDecimals(value, 1) + "\""; }

// The viewBox repeats width and height, so coordinates inside the chart are in the same units as
// its size. The caller has to append the closing tag itself.
std::string svgOpen(const char* id, double width, double height, const std::string& label) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart\" id=\"" + std::string(id) + "\"" +
         attribute("width", width) + attribute("height", height) + " viewBox=\"0 0 " + fixedDecimals(width, 1) + " " +
         fixedDecimals(height, 1) + "\" role=\"img\" aria-label=\"" + escapeHtml(label) + "\">";
}

// `y` is the baseline of the text, not its top, which is why rows pass y + 13. `content` is
// escaped here, so callers hand over plain text; escaping it beforehand would show the entities.
std::string text(const std::string& className, double x, double y, const char* anchor, const std::string& content) {
  return "<text class=\"" + className + "\"" + attribute("x", x) + attribute("y", y) + " text-anchor=\"" + anchor +
         "\">" + escapeHtml(content) + "</text>";
}

std::string line(const char* className, double x1, double y1, double x2, double y2) {
  return std::string("<line class=\"") + className + "\"" + attribute("x1", x1) + attribute("y1", y1) +
         attribute("x2", x2) + attribute("y2", y2) + "/>";
}

std::string rect(const std::string& className, double x, double y, double width, double height) {
  return "<rect class=\"" + className + "\"" + attribute("x", x) + attribute("y", y) + attribute("width", width) +
         attribute("height", height) + "/>";
}

// The column is at least four characters wide, so a chart without rows still has a margin: 16 +
// 7.3 * 4 = 45.2 units. A longest code of 6 characters gives 16 + 7.3 * 6 = 59.8.
double labelWidthFor(std::size_t longestCode) {
  return 16 + kCharWidth * static_cast<double>(std::max<std::size_t>(longestCode, 4));
}

// 10^power as a short axis label: 1, 10, 100, 1k, 10k, ... 100E.
std::string powerOfTenLabel(int power) {
  static const char* const kSuffixes[] = {"", "k", "M", "G", "T", "P", "E"};
  // Capped at the last suffix, which keeps the index inside the table; higher powers get more
  // zeros instead. Power 5 gives group 1 and two zeros, "100k"; power 20 gives group 6 and two
  // zeros, "100E".
  const int group = std::min(power / 3, 6);
  std::string label = "1";
  label += std::string(static_cast<std::size_t>(power - 3 * group), '0');
  return label + kSuffixes[group];
}

// The "s" goes to the end of the whole phrase, so a noun of two words works too: 3 and "more code"
// give "3 more codes".
std::string plural(std::size_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

// The bound itself counts, on both sides: 2.0 and -2.0 stand out, 1.99 does not.
bool standsOut(double z) { return std::fabs(z) >= 2.0; }

// Runs over the groups twice. The first pass sorts each group in place and adds up the height, the
// second draws in that same order, so both must compute `shown` alike or the rows would no longer
// fit the height.
std::string countsChartSvg(const std::vector<GraphletCountRow>& rows, std::size_t perGroup) {
  std::map<std::size_t, std::vector<const GraphletCountRow*>> groups;
  // Starting at 1 keeps the logarithmic axis valid when there are no rows or all counts are 0; it
  // then runs from 1 to 10.
  uint64_t largest = 1;
  for (const GraphletCountRow& row : rows) {
    groups[row.eventCount()].push_back(&row);
    largest = std::max(largest, row.count);
    // An interval can reach well beyond its estimate, so its rounded upper end takes part in
    // choosing the axis as well.
    if (row.estimated) largest = std::max(largest, roundedCount(row.estimated->high));
  }
  // The axis runs from 1 to the first power of ten at or above every count.
  int decades = 1;
  // In floating point because the bound may have to reach 10^20, which 64 bits cannot hold. A
  // largest count of 1000 stops at bound 1000 with 3 decades, 1001 needs 4.
  for (long double bound = 10; bound < static_cast<long double>(largest); bound *= 10) ++decades;

  std::size_t longestCode = 0;
  double height = kAxisHeight;
  for (auto& [events, members] : groups) {
    // Equal counts fall back to the code, so that the same input gives the same chart whatever the
    // order of its rows.
    std::sort(members.begin(), members.end(), [](const GraphletCountRow* a, const GraphletCountRow* b) {
      return a->count != b->count ? a->count > b->count : a->code < b->code;
    });
    const std::size_t shown = std::min(perGroup, members.size());
    // Codes beyond the cut are not drawn, so they do not widen the label column.
    for (std::size_t i = 0; i < shown; ++i) longestCode = std::max(longestCode, members[i]->code.size());
    // The extra row is for the note about the codes left out, and must match the condition under
    // which the second pass writes it.
    height += kGroupHeight + kRowHeight * static_cast<double>(shown + (shown < members.size() ? 1 : 0));
  }
  height += kBottomPadding;
  const double barLeft = labelWidthFor(longestCode);
  const double barWidth = 440;
  // The 26 characters right of the bars are room for the value text: the largest 64-bit count,
  // 18,446,744,073,709,551,615, has exactly 26.
  const double width = barLeft + barWidth + 16 + kCharWidth * 26;
  // Maps a count to units on the log axis. With 4 decades a count of 100 gives 2 / 4 * 440 = 220.
  // Zero has no logarithm and gets no bar at all, which sets it apart from a count of 1.
  const auto barLength = [&](double count) {
    if (!(count > 0)) return 0.0;
    // A count of 1 sits at the axis origin; keep it visible.
    return std::max(1.5, std::log10(std::max(1.0, count)) / decades * barWidth);
  };

  std::string svg = svgOpen("counts-chart", width, height, "graphlet counts by number of events, log scale");
  svg += "<g class=\"axis\">";
  for (int power = 0; power <= decades; ++power) {
    const double x = barLeft + barWidth * power / decades;
    svg += line("grid", x, kAxisHeight - 6, x, height - kBottomPadding);
    svg += text("tick", x, 13, "middle", powerOfTenLabel(power));
  }
  svg += "</g>";

  double y = kAxisHeight;
  for (const auto& [events, members] : groups) {
    // The sum covers the whole group, including the codes that the cut leaves out, and may need
    // more than 64 bits.
    WideCount total = 0;
    for (const GraphletCountRow* row : members) total += row->count;
    svg += "<g class=\"events-group\">";
    svg += text("group", 0, y + 20, "start",
                plural(events, "event") + ": " + plural(members.size(), "code") + ", " + groupedCount(total) +
                    (total == 1 ? " graphlet" : " graphlets"));
    y += kGroupHeight;
    const std::size_t shown = std::min(perGroup, members.size());
    for (std::size_t i = 0; i < shown; ++i) {
      const GraphletCountRow& row = *members[i];
      const double length = barLength(static_cast<double>(row.count));
      std::string interval;
      if (row.estimated) {
        interval = " (95 % interval " + groupedCount(roundedCount(row.estimated->low)) + " to " +
                   groupedCount(roundedCount(row.estimated->high)) + ")";
      }
      // Browsers show a title element inside a group as the tooltip of everything in that group,
      // so the exact figures can be read from any part of the row.
      svg += "<g class=\"bar-row\"><title>" + row.code + ": " + groupedCount(row.count) + interval + "</title>";
      svg += text("code", barLeft - 8, y + 13, "end", row.code);
      svg += rect("bar", barLeft, y + (kRowHeight - kBarHeight) / 2, length, kBarHeight);
      double valueLeft = barLeft + length;
      if (row.estimated) {
        // The interval as a line across the bar's end, with a cap at each end.
        const double low = barLeft + barLength(row.estimated->low);
        // The ends are placed by the unrounded interval, on the same log scale as the bar, so an
        // interval symmetric about its estimate looks longer to the left.
        const double high = barLeft + barLength(row.estimated->high);
        const double middle = y + kRowHeight / 2;
        svg += "<g class=\"error-bar\">" + line("error-bar", low, middle, high, middle) +
               line("error-bar", low, middle - 4, low, middle + 4) + line("error-bar", high, middle - 4, high, middle + 4) +
               "</g>";
        // The number goes to the right of whichever reaches farther, the bar or the upper cap, so
        // the line does not cross it.
        valueLeft = std::max(valueLeft, high);
      }
      svg += text("value", valueLeft + 6, y + 13, "start", groupedCount(row.count));
      svg += "</g>";
      y += kRowHeight;
    }
    if (shown < members.size()) {
      svg += text("note", barLeft, y + 13, "start",
                  "and " + plural(members.size() - shown, "more code") + " with " + plural(events, "event"));
      y += kRowHeight;
    }
    svg += "</g>";
  }
  svg += "</svg>";
  return svg;
}

// Sorts twice: first by |z| to choose which codes stay, then by signed z to draw them. With z of
// 3, -5 and 1 and `most` 2, the first sort keeps -5 and 3, the second draws 3 above -5.
std::string zScoreChartSvg(const std::vector<SignificanceRow>& rows, std::size_t most) {
  std::vector<const SignificanceRow*> scored;
  for (const SignificanceRow& row : rows) {
    // From here on each entry of `scored` has a z-score, which the dereferences in both sorts and
    // in the drawing loop rely on.
    if (row.z) scored.push_back(&row);
  }
  // Ties in |z| are settled by the code, so the choice at the cut does not depend on the order of
  // the input.
  std::sort(scored.begin(), scored.end(), [](const SignificanceRow* a, const SignificanceRow* b) {
    const double sizeA = std::fabs(*a->z);
    const double sizeB = std::fabs(*b->z);
    return sizeA != sizeB ? sizeA > sizeB : a->code < b->code;
  });
  const std::size_t shown = std::min(most, scored.size());
  const std::size_t leftOut = scored.size() - shown;
  scored.resize(shown);
  std::sort(scored.begin(), scored.end(), [](const SignificanceRow* a, const SignificanceRow* b) {
    return *a->z != *b->z ? *a->z > *b->z : a->code < b->code;
  });

  // Symmetric scale wide enough for the guides at +-2 and every bar.
  double reach = 3;
  std::size_t longestCode = 0;
  for (const SignificanceRow* row : scored) {
    reach = std::max(reach, std::ceil(std::fabs(*row->z)));
    longestCode = std::max(longestCode, row->code.size());
  }
  // Picks the first step that divides the half axis into at most 5 parts, then widens the axis to
  // a whole number of steps. A largest |z| of 12.3 gives reach 13; steps 1 and 2 are too fine,
  // step 5 gives 2.6 parts, and reach becomes 15 with ticks from -15 to 15.
  double step = 1;
  for (const double candidate : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0}) {
    step = candidate;
    if (reach / candidate <= 5) break;
  }
  while (reach / step > 5) step *= 10;
  reach = std::ceil(reach / step) * step;

  const double labelWidth = labelWidthFor(longestCode);
  const double half = 240;
  const double zero = labelWidth + half;
  const double width = zero + half + 16 + kCharWidth * 10;
  const double height = kAxisHeight + kRowHeight * static_cast<double>(shown + (leftOut > 0 ? 1 : 0)) + kBottomPadding + 4;
  // With a reach of 15, a z of -5 lies 5 / 15 * 240 = 80 units left of zero. The clamp holds the
  // result inside the plot.
  const auto xOf = [&](double z) { return zero + std::clamp(z / reach, -1.0, 1.0) * half; };
  const double rowsBottom = kAxisHeight + kRowHeight * static_cast<double>(shown);

  std::string svg = svgOpen("z-chart", width, height, "z-scores of graphlet counts against randomized networks");
  svg += "<g class=\"axis\">";
  // Half a step of slack keeps the last tick even if repeated addition ends slightly above
  // `reach`.
  for (double tick = -reach; tick <= reach + step / 2; tick += step) {
    const double x = xOf(tick);
    svg += line("grid", x, kAxisHeight - 6, x, rowsBottom + 2);
    svg += text("tick", x, 13, "middle", fixedDecimals(tick, 0));
  }
  svg += "</g>";
  // The reach is at least 3, so both guides lie inside the axis for any input.
  svg += line("guide", xOf(-2), kAxisHeight - 6, xOf(-2), rowsBottom + 2);
  svg += line("guide", xOf(2), kAxisHeight - 6, xOf(2), rowsBottom + 2);

  double y = kAxisHeight;
  for (const SignificanceRow* row : scored) {
    const double z = *row->z;
    const std::string side = z >= 0 ? "over" : "under";
    // Starts with a space because it is appended to other class names: a z of -2.5 gives "z-row
    // stands-out under". An unremarkable code adds nothing.
    const std::string mark = standsOut(z) ? " stands-out " + side : "";
    svg += "<g class=\"z-row" + mark + "\"><title>" + row->code + ": z " + fixedDecimals(z, 2) + ", observed " +
           groupedCount(row->observed) + ", mean " + fixedDecimals(row->mean, 2) + ", sd " + fixedDecimals(row->sd, 2) + ", p_ge " +
           fixedDecimals(row->pAtLeast, 3) + ", p_le " + fixedDecimals(row->pAtMost, 3) + "</title>";
    svg += text("code" + mark, labelWidth - 8, y + 13, "end", row->code);
    // A rect grows to the right from its x and may not have a negative width, so a bar below zero
    // starts at its own value and ends at the zero line.
    const double left = std::min(xOf(0), xOf(z));
    svg += rect("z-bar " + side + mark, left, y + (kRowHeight - kBarHeight) / 2, std::fabs(xOf(z) - xOf(0)), kBarHeight);
    svg += text("value" + mark, zero + half + 10, y + 13, "start", fixedDecimals(z, 2));
    svg += "</g>";
    y += kRowHeight;
  }
  // SVG paints in document order; drawn after the bars, the zero line stays visible over their
  // edges.
  svg += line("zero", zero, kAxisHeight - 6, zero, rowsBottom + 2);
  if (leftOut > 0) {
    svg += text("note", labelWidth, y + 15, "start", "and " + plural(leftOut, "more code") + " of smaller |z|");
  }
  svg += "</svg>";
  return svg;
}

std::vector<std::string> mostFrequentTimelineCodes(const std::vector<TimelineRow>& rows, std::size_t most) {
  std::map<std::string, WideCount> totals;
  for (const TimelineRow& row : rows) totals[row.code] += row.count;
  std::vector<std::pair<std::string, WideCount>> ranked(totals.begin(), totals.end());
  // The map hands over the codes in byte order and the stable sort keeps that order among equal
  // totals; a plain sort could mix up the ties.
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<std::string> codes;
  for (std::size_t i = 0; i < std::min(most, ranked.size()); ++i) codes.push_back(ranked[i].first);
  return codes;
}

// Expects rows in ascending order of start, as the difference of two neighbours is taken without a
// sign. Starts 0, 600 and 900 have distances 600 and 300, hence width 300.
int64_t inferredBinWidth(const std::vector<TimelineRow>& rows) {
  uint64_t width = 0;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    // In unsigned arithmetic: the distance between two 64-bit starts may pass 2^63.
    const uint64_t distance = static_cast<uint64_t>(rows[i].start) - static_cast<uint64_t>(rows[i - 1].start);
    // gcd(0, d) is d, so the first distance sets the width, and a distance of 0 between rows of
    // the same bin leaves it unchanged.
    width = std::gcd(width, distance);
  }
  // Zero means that no two starts differ. Two bins may also lie farther apart than the signed
  // result can hold; both cases fall back to 1.
  if (width == 0 || width > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return 1;
  return static_cast<int64_t>(width);
}

namespace {

// Bin arithmetic in 128 bits: starts and widths are 64-bit each, and their
// distances and products may pass that range.
__extension__ typedef __int128 WideTime;

// The start of the bin of `width` that holds `value`: floor(value / width) * width.
WideTime binStartOf(WideTime value, WideTime width) {
  // The remainder of a negative value is negative in C++, which would round toward zero. For value
  // -7 and width 5 it is -2, corrected to 3, and the bin starts at -10. `width` must be positive.
  WideTime remainder = value % width;
  if (remainder < 0) remainder += width;
  return value - remainder;
}

std::string timeText(WideTime value) {
  // Shown values are bin starts of the file or multiples of a width between them: within 64 bits.
  return std::to_string(static_cast<int64_t>(value));
}

// A round step for about four grid lines up to `largest`: 1, 2 or 5 times a power of ten.
double niceStep(double largest) {
  // Also keeps 0 away from the logarithm below, as when there are no bins or all counts are 0.
  if (largest <= 0) return 1;
  const double rough = largest / 4;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  // For a largest value of 70, rough is 17.5 and power 10, so the step is 20; for 37, rough is
  // 9.25 and none of the three fits, which leaves 10. The tiny factor stops rounding errors from
  // pushing an exact match to the next step.
  for (const double step : {1.0, 2.0, 5.0}) {
    if (rough <= step * power * (1 + 1e-9)) return step * power;
  }
  return 10 * power;
}

std::string countTick(double value) {
  // One decimal is spent only on a scaled value that is not whole: 1500000 becomes "1.5M", 20000
  // becomes "20k".
  const auto digitsFor = [](double scaled) { return scaled == std::floor(scaled) ? 0 : 1; };
  if (value >= 1e6) return fixedDecimals(value / 1e6, digitsFor(value / 1e6)) + "M";
  if (value >= 1e4) return fixedDecimals(value / 1e3, digitsFor(value / 1e3)) + "k";
  return fixedDecimals(value, digitsFor(value));
}

WideTime chartBinWidth(const std::vector<TimelineRow>& rows, WideTime binWidth) {
  if (rows.empty()) return binWidth;
  const WideTime span = (WideTime{rows.back().start} - rows.front().start) / binWidth + 1;
  // Division rounded up. Bins of 60 from 0 to 86340 span 1440 bins, so the factor is (1440 + 719)
  // / 720 = 2 and the merged width 120.
  const WideTime factor = (span + kTimelineColumns - 1) / kTimelineColumns;
  return factor <= 1 ? binWidth : factor * binWidth;
}

}  // namespace

// Goes through the same calculation as the drawing code, so a width quoted beside the chart agrees
// with the chart.
int64_t timelineChartBinWidth(const std::vector<TimelineRow>& rows, int64_t binWidth) {
  // At most the span of two 64-bit starts over the number of columns: within 64 bits.
  return static_cast<int64_t>(chartBinWidth(rows, binWidth));
}

std::string timelineChartSvg(const std::vector<TimelineRow>& rows, const std::vector<std::string>& codes,
                             int64_t binWidth, TimelineScale scale) {
  const WideTime width = chartBinWidth(rows, binWidth);
  std::map<std::string, std::size_t> seriesOf;
  for (std::size_t i = 0; i < codes.size(); ++i) seriesOf.emplace(codes[i], i);
  // Per bin: every graphlet rooted in it, and those of each drawn code.
  struct Bin {
    // Includes the codes that are not drawn, as this is the denominator of the shares.
    WideCount all = 0;
    std::vector<WideCount> bySeries;
  };
  // Only bins that have rows get an entry; gaps in time show up as missing keys, which the drawing
  // of the lines depends on. The map also keeps the bins in time order.
  std::map<WideTime, Bin> bins;
  for (const TimelineRow& row : rows) {
    Bin& bin = bins[binStartOf(row.start, width)];
    // Has to precede the indexing below. The first row of a bin creates the zeros, later calls
    // change nothing.
    bin.bySeries.resize(codes.size());
    bin.all += row.count;
    if (const auto found = seriesOf.find(row.code); found != seriesOf.end()) bin.bySeries[found->second] += row.count;
  }
  const auto valueOf = [scale](const Bin& bin, std::size_t series) {
    const auto count = static_cast<double>(bin.bySeries[series]);
    if (scale == TimelineScale::counts) return count;
    // A bin whose rows all have count 0 would otherwise divide 0 by 0.
    return bin.all == 0 ? 0.0 : 100 * count / static_cast<double>(bin.all);
  };
  double largest = 0;
  for (const auto& [start, bin] : bins) {
    for (std::size_t series = 0; series < codes.size(); ++series) largest = std::max(largest, valueOf(bin, series));
  }
  // Shares and counts below 1 still get grid lines of whole units.
  const double tickStep = std::max(niceStep(largest), scale == TimelineScale::shares ? 0.1 : 1.0);
  // Rounds the largest value up to a whole step: 70 with step 20 gives 80. The small subtraction
  // keeps an exact multiple from gaining an empty step, and the minimum of one step keeps `top`
  // above 0, by which yOf divides.
  const double top = std::max(1.0, std::ceil(largest / tickStep - 1e-9)) * tickStep;

  constexpr double kLeft = 64;
  constexpr double kPlotWidth = 760;
  constexpr double kTop = 12;
  constexpr double kPlotHeight = 240;
  constexpr double kBottom = 40;
  const double chartWidth = kLeft + kPlotWidth + 24;
  const double chartHeight = kTop + kPlotHeight + kBottom;
  const WideTime first = bins.empty() ? 0 : bins.begin()->first;
  const WideTime last = bins.empty() ? 0 : bins.rbegin()->first;
  // Counts the gaps as well, so that distances on the axis are true to time: first 0, last 1200
  // and width 300 make 5 columns, though fewer bins may have rows.
  const auto columns = static_cast<double>((last - first) / width + 1);
  // The axis runs from the first bin's start to the last one's end; a bin is drawn at its middle.
  const auto xOfTime = [&](WideTime time) {
    return kLeft + static_cast<double>(time - first) / static_cast<double>(width) / columns * kPlotWidth;
  };
  const auto xOfBin = [&](WideTime start) { return xOfTime(start) + kPlotWidth / columns / 2; };
  // SVG's y grows downward, so values are subtracted from the bottom of the plot.
  const auto yOf = [&](double value) { return kTop + kPlotHeight - value / top * kPlotHeight; };

  const bool counts = scale == TimelineScale::counts;
  std::string svg = svgOpen(counts ? "timeline-counts-chart" : "timeline-shares-chart", chartWidth, chartHeight,
                            counts ? "graphlets per bin of the most frequent codes over time"
                                   : "share of each bin's graphlets of the most frequent codes over time");
  svg += "<g class=\"axis\">";
  for (double value = 0; value <= top + tickStep / 2; value += tickStep) {
    svg += line("grid", kLeft, yOf(value), kLeft + kPlotWidth, yOf(value));
    svg += text("tick", kLeft - 6, yOf(value) + 4, "end",
                counts ? countTick(value) : fixedDecimals(value, tickStep >= 1 ? 0 : 1) + "%");
  }
  // Time ticks at whole multiples of a round number of bins, at most 8 of them.
  WideTime step = 1;
  // For 100 columns the step is 16, as 100 / 12 is above 8 and 100 / 16 is 6.25. Spans too wide
  // for the list are handled by doubling after the loop.
  for (const int candidate : {1, 2, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96}) {
    step = candidate;
    if (columns / candidate <= 8) break;
  }
  while (columns / static_cast<double>(step) > 8) step *= 2;
  const WideTime tickWidth = step * width;
  if (!bins.empty()) {
    // Rounding down to a multiple of the tick width can land left of the axis, and such a tick is
    // skipped: with first 900 and tick width 600 the loop starts at 600 and draws from 1200 on.
    // The end of the last bin may still get a tick.
    for (WideTime at = binStartOf(first, tickWidth); at <= last + width; at += tickWidth) {
      if (at < first) continue;
      const double x = xOfTime(at);
      svg += line("grid", x, kTop, x, kTop + kPlotHeight + 4);
      svg += text("tick", x, kTop + kPlotHeight + 17, "middle", timeText(at));
    }
  }
  svg += line("zero", kLeft, kTop + kPlotHeight, kLeft + kPlotWidth, kTop + kPlotHeight);
  svg += text("note", kLeft + kPlotWidth / 2, chartHeight - 6, "middle",
              "time of the bin's start; bins of " + timeText(width));
  svg += "</g>";

  for (std::size_t series = 0; series < codes.size(); ++series) {
    WideCount total = 0;
    for (const auto& [start, bin] : bins) total += bin.bySeries[series];
    svg += "<g class=\"series-group s" + std::to_string(series + 1) + "\"><title>" + codes[series] + ": " +
           groupedCount(total) + (total == 1 ? " graphlet" : " graphlets") + "</title>";
    // Each run of points is one line.
    std::vector<std::vector<std::pair<double, double>>> runs;
    std::optional<WideTime> previous;
    for (const auto& [start, bin] : bins) {
      const std::pair<double, double> point{xOfBin(start), yOf(valueOf(bin, series))};
      // Neighbouring keys of the map are neighbours in time only if they lie exactly one width
      // apart.
      const bool adjacent = previous && start - *previous == width;
      if (adjacent) {
        runs.back().push_back(point);
      } else if (previous && counts) {
        // No roots between: the count falls to 0 in the bin after the last one and rises from 0 in the one before this.
        runs.back().emplace_back(xOfBin(*previous + width), yOf(0));
        // With width 300, bins at 300 and 1200 get zeros at 600 and 900. Bins at 300 and 900 have
        // a single empty bin between them, whose zero is already in place, so a second one is not
        // added.
        if (start - width != *previous + width) runs.back().emplace_back(xOfBin(start - width), yOf(0));
        runs.back().push_back(point);
      } else {
        // Reached by the first bin on either scale, which is why runs.back() above has a run to
        // extend, and by each bin after a gap in shares.
        runs.push_back({point});
      }
      previous = start;
    }
    for (const auto& run : runs) {
      // A polyline of one point has no length to paint, hence the circle. In counts this takes a
      // timeline with a single bin.
      if (run.size() == 1) {
        svg += "<circle class=\"point\"" + attribute("cx", run[0].first) + attribute("cy", run[0].second) +
               " r=\"2.5\"/>";
        continue;
      }
      svg += "<polyline class=\"series\" points=\"";
      for (std::size_t i = 0; i < run.size(); ++i) {
        if (i > 0) svg += ' ';
        svg += fixedDecimals(run[i].first, 1) + "," + fixedDecimals(run[i].second, 1);
      }
      svg += "\"/>";
    }
    svg += "</g>";
  }
  svg += "</svg>";
  return svg;
}
