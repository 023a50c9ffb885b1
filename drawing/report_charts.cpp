#include "drawing/report_charts.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "drawing/html_text.h"

namespace {

// Sizes in SVG units; the chart font is 12 units of a monospace face.
constexpr double kCharWidth = 7.3;
constexpr double kRowHeight = 18;
constexpr double kBarHeight = 12;
constexpr double kGroupHeight = 28;
constexpr double kAxisHeight = 24;
constexpr double kBottomPadding = 8;

std::string attribute(const char* name, double value) { return std::string(" ") + name + "=\"" + fixedDecimals(value, 1) + "\""; }

std::string svgOpen(const char* id, double width, double height, const std::string& label) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart\" id=\"" + std::string(id) + "\"" +
         attribute("width", width) + attribute("height", height) + " viewBox=\"0 0 " + fixedDecimals(width, 1) + " " +
         fixedDecimals(height, 1) + "\" role=\"img\" aria-label=\"" + escapeHtml(label) + "\">";
}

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

double labelWidthFor(std::size_t longestCode) {
  return 16 + kCharWidth * static_cast<double>(std::max<std::size_t>(longestCode, 4));
}

// 10^power as a short axis label: 1, 10, 100, 1k, 10k, ... 100E.
std::string powerOfTenLabel(int power) {
  static const char* const kSuffixes[] = {"", "k", "M", "G", "T", "P", "E"};
  const int group = std::min(power / 3, 6);
  std::string label = "1";
  label += std::string(static_cast<std::size_t>(power - 3 * group), '0');
  return label + kSuffixes[group];
}

std::string plural(std::size_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

bool standsOut(double z) { return std::fabs(z) >= 2.0; }

std::string countsChartSvg(const std::vector<GraphletCountRow>& rows, std::size_t perGroup) {
  std::map<std::size_t, std::vector<const GraphletCountRow*>> groups;
  uint64_t largest = 1;
  for (const GraphletCountRow& row : rows) {
    groups[row.eventCount()].push_back(&row);
    largest = std::max(largest, row.count);
  }
  // The axis runs from 1 to the first power of ten at or above every count.
  int decades = 1;
  for (long double bound = 10; bound < static_cast<long double>(largest); bound *= 10) ++decades;

  std::size_t longestCode = 0;
  double height = kAxisHeight;
  for (auto& [events, members] : groups) {
    std::sort(members.begin(), members.end(), [](const GraphletCountRow* a, const GraphletCountRow* b) {
      return a->count != b->count ? a->count > b->count : a->code < b->code;
    });
    const std::size_t shown = std::min(perGroup, members.size());
    for (std::size_t i = 0; i < shown; ++i) longestCode = std::max(longestCode, members[i]->code.size());
    height += kGroupHeight + kRowHeight * static_cast<double>(shown + (shown < members.size() ? 1 : 0));
  }
  height += kBottomPadding;
  const double barLeft = labelWidthFor(longestCode);
  const double barWidth = 440;
  const double width = barLeft + barWidth + 16 + kCharWidth * 26;
  const auto barLength = [&](uint64_t count) {
    if (count == 0) return 0.0;
    // A count of 1 sits at the axis origin; keep it visible.
    return std::max(1.5, std::log10(static_cast<double>(count)) / decades * barWidth);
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
      const double length = barLength(row.count);
      svg += "<g class=\"bar-row\"><title>" + row.code + ": " + groupedCount(row.count) + "</title>";
      svg += text("code", barLeft - 8, y + 13, "end", row.code);
      svg += rect("bar", barLeft, y + (kRowHeight - kBarHeight) / 2, length, kBarHeight);
      svg += text("value", barLeft + length + 6, y + 13, "start", groupedCount(row.count));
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

std::string zScoreChartSvg(const std::vector<SignificanceRow>& rows, std::size_t most) {
  std::vector<const SignificanceRow*> scored;
  for (const SignificanceRow& row : rows) {
    if (row.z) scored.push_back(&row);
  }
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
  const auto xOf = [&](double z) { return zero + std::clamp(z / reach, -1.0, 1.0) * half; };
  const double rowsBottom = kAxisHeight + kRowHeight * static_cast<double>(shown);

  std::string svg = svgOpen("z-chart", width, height, "z-scores of graphlet counts against randomized networks");
  svg += "<g class=\"axis\">";
  for (double tick = -reach; tick <= reach + step / 2; tick += step) {
    const double x = xOf(tick);
    svg += line("grid", x, kAxisHeight - 6, x, rowsBottom + 2);
    svg += text("tick", x, 13, "middle", fixedDecimals(tick, 0));
  }
  svg += "</g>";
  svg += line("guide", xOf(-2), kAxisHeight - 6, xOf(-2), rowsBottom + 2);
  svg += line("guide", xOf(2), kAxisHeight - 6, xOf(2), rowsBottom + 2);

  double y = kAxisHeight;
  for (const SignificanceRow* row : scored) {
    const double z = *row->z;
    const std::string side = z >= 0 ? "over" : "under";
    const std::string mark = standsOut(z) ? " stands-out " + side : "";
    svg += "<g class=\"z-row" + mark + "\"><title>" + row->code + ": z " + fixedDecimals(z, 2) + ", observed " +
           groupedCount(row->observed) + ", mean " + fixedDecimals(row->mean, 2) + ", sd " + fixedDecimals(row->sd, 2) + ", p_ge " +
           fixedDecimals(row->pAtLeast, 3) + ", p_le " + fixedDecimals(row->pAtMost, 3) + "</title>";
    svg += text("code" + mark, labelWidth - 8, y + 13, "end", row->code);
    const double left = std::min(xOf(0), xOf(z));
    svg += rect("z-bar " + side + mark, left, y + (kRowHeight - kBarHeight) / 2, std::fabs(xOf(z) - xOf(0)), kBarHeight);
    svg += text("value" + mark, zero + half + 10, y + 13, "start", fixedDecimals(z, 2));
    svg += "</g>";
    y += kRowHeight;
  }
  svg += line("zero", zero, kAxisHeight - 6, zero, rowsBottom + 2);
  if (leftOut > 0) {
    svg += text("note", labelWidth, y + 15, "start", "and " + plural(leftOut, "more code") + " of smaller |z|");
  }
  svg += "</svg>";
  return svg;
}
