/*
 * Builds the whole report as one HTML string. renderReportPage sums the counts once, indexes the
 * significance rows by code, and then appends the sections in page order, each made by a helper
 * that takes the input and returns finished markup. Drawings and charts come from the SVG
 * functions and are placed inline. The helpers keep no state between calls; they share the input,
 * the overall totals and the code index, whose pointers lead into the input's own rows.
 * Significance and timeline sections appear when their file names are set, whether or not the
 * files held rows.
 */
#include "drawing/report_page.h"

#include <algorithm>
#include <map>
#include <set>

#include "drawing/graphlet_svg.h"
#include "drawing/html_text.h"
#include "drawing/report_charts.h"

namespace {

// Cuts after the last slash; a path without one comes back whole, and one that ends in a slash
// gives an empty string.
std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Returns plain text, not HTML, so the caller has to escape it. Limits with an empty base fall
// through to the file name, which keeps the title from ending in "of ".
std::string defaultTitle(const ReportInput& input) {
  if (input.limits && !input.limits->base.empty()) {
    return std::string(input.limits->directed ? "Directed temporal graphlets of " : "Temporal graphlets of ") +
           input.limits->base;
  }
  return "Temporal graphlets of " + fileNameOf(input.countsFileName);
}

// The content goes in as it stands, which lets callers pass markup such as an SVG or "&#8211;";
// free text has to be escaped before the call. An empty class name leaves the attribute out.
std::string cell(const std::string& content, const std::string& className = "") {
  return (className.empty() ? "<td>" : "<td class=\"" + className + "\">") + content + "</td>";
}

std::string headerCell(const std::string& content, const std::string& className = "") {
  return (className.empty() ? "<th>" : "<th class=\"" + className + "\">") + content + "</th>";
}

// Adds a plain "s" for every count but 1, so 0 gives "0 codes" and 1 gives "1 code". It suits only
// nouns with a regular plural. The number is written without digit grouping, unlike groupedCount's
// use elsewhere on the page.
std::string plural(std::size_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// A running sum for one group of rows: the graphlets add up the rows' counts, while codes goes up
// by one per row, so it equals the number of distinct codes only while no code is repeated in the
// input.
struct Totals {
  WideCount graphlets = 0;
  std::size_t codes = 0;
};

// The sentence that says the figures are estimates, and from what sample.
std::string estimatesSentence(const ReportInput& input) {
  // The fraction is optional; without it the sentence still says that the figures come from a
  // sample, but gives no size.
  std::string sample = input.sampleFraction
                           ? "a random sample of " + escapeHtml(shortDecimal(*input.sampleFraction)) +
                                 " of the counting work (evtmotif -e " + escapeHtml(shortDecimal(*input.sampleFraction)) + ")"
                           : std::string("a random sample of the roots (evtmotif -e)");
  return "Every figure on this page is an estimate from " + sample +
         ", not an exact count; intervals are 95 % intervals of each code's estimate.";
}

std::string runSection(const ReportInput& input, const Totals& all) {
  std::string html = "<section id=\"run\">\n<h2>Run</h2>\n<dl class=\"run\">\n";
  // Term and description are both inserted as HTML, so each call below escapes file names and
  // formatted numbers itself and may pass tags or entities.
  const auto entry = [&html](const std::string& term, const std::string& description) {
    html += "<dt>" + term + "</dt><dd>" + description + "</dd>\n";
  };
  entry(input.estimates ? "Estimates file" : "Counts file", "<code>" + escapeHtml(input.countsFileName) + "</code>");
  if (input.estimates) {
    entry("Sample", input.sampleFraction ? escapeHtml(shortDecimal(*input.sampleFraction)) + " of the counting work"
                                         : std::string("a fraction of the counting work not given (-e)"));
  }
  if (input.limits) {
    entry("Events per graphlet (k_max)", "at most " + std::to_string(input.limits->k_max));
    entry("Nodes per graphlet (n_max)", "at most " + std::to_string(input.limits->n_max));
    entry("Time between events (delta_t)", "at most " + std::to_string(input.limits->delta_t));
    // The two markers combine freely: neither gives "all graphlets", directed alone "all directed
    // graphlets", causal alone "causal graphlets only", and both "causal directed graphlets only".
    entry("Graphlets counted", std::string(input.limits->causal ? "causal " : "all ") +
                                   (input.limits->directed ? "directed " : "") +
                                   (input.limits->causal ? "graphlets only" : "graphlets"));
  } else {
    entry("Limits", "not known: the file name does not follow "
                    "<code>&lt;base&gt;_d[c]counts_&lt;k_max&gt;_&lt;n_max&gt;_&lt;delta_t&gt;.txt</code>");
  }
  // For an estimates file this is the sum of the estimates after each was rounded to a whole
  // number.
  entry(input.estimates ? "Graphlets (estimated)" : "Graphlets", groupedCount(all.graphlets));
  entry("Distinct codes", groupedCount(all.codes));
  if (!input.significanceFileName.empty()) {
    entry("Significance file", "<code>" + escapeHtml(input.significanceFileName) + "</code>, " +
                                   plural(input.significance.size(), "code"));
  }
  html += "</dl>\n</section>\n";
  return html;
}

// Fills three groupings in one pass: cells by events and nodes, row totals by events, and column
// totals by nodes. Ordered maps give rows and columns in ascending order. The totals passed in
// must come from the same rows, since they are the denominator of the share column.
std::string totalsSection(const std::vector<GraphletCountRow>& counts, const Totals& all) {
  std::map<std::size_t, std::map<int32_t, Totals>> byEventsAndNodes;
  std::map<std::size_t, Totals> byEvents;
  std::map<int32_t, Totals> byNodes;
  for (const GraphletCountRow& row : counts) {
    // Indexing creates a zeroed entry on first use. The three addresses stay valid together
    // because inserting into a std::map does not move its other elements.
    for (Totals* totals : {&byEventsAndNodes[row.eventCount()][row.nodes], &byEvents[row.eventCount()],
                           &byNodes[row.nodes]}) {
      totals->graphlets += row.count;
      ++totals->codes;
    }
  }
  std::string html = "<section id=\"totals\">\n<h2>Totals by number of events and nodes</h2>\n";
  if (counts.empty()) return html + "<p>The counts file holds no graphlets.</p>\n</section>\n";
  html += "<p class=\"muted\">Graphlets counted with each number of events (rows) and nodes (columns); "
          "hover a cell for its number of codes.</p>\n<table class=\"totals\">\n<thead><tr>" +
          headerCell("events", "text");
  for (const auto& [nodes, totals] : byNodes) html += headerCell(plural(static_cast<std::size_t>(nodes), "node"));
  html += headerCell("all") + headerCell("share") + "</tr></thead>\n<tbody>\n";
  const auto totalsCell = [](const Totals& totals) {
    return "<td title=\"" + plural(totals.codes, "code") + "\">" + groupedCount(totals.graphlets) + "</td>";
  };
  for (const auto& [events, row] : byEventsAndNodes) {
    html += "<tr>" + cell(std::to_string(events), "text");
    // Walks the columns of the whole table rather than this row's own entries, so each row gets
    // the same number of cells; a combination that never occurs becomes an empty cell instead of
    // shifting the later ones left.
    for (const auto& [nodes, columnTotals] : byNodes) {
      const auto found = row.find(nodes);
      html += found == row.end() ? cell("") : totalsCell(found->second);
    }
    // The lookup always finds an entry, because both maps were filled with the same event counts.
    // A row with 30 of 120 graphlets in all gets the share of 30 in 120.
    html += totalsCell(byEvents[events]) + cell(escapeHtml(percentOf(byEvents[events].graphlets, all.graphlets))) + "</tr>\n";
  }
  html += "<tr class=\"total\">" + cell("all", "text");
  for (const auto& [nodes, totals] : byNodes) html += totalsCell(totals);
  html += totalsCell(all) + cell("100%") + "</tr>\n</tbody>\n</table>\n</section>\n";
  return html;
}

// Gives the class names for a z cell. A z that does not stand out gives an empty string, which
// makes cell() write no class at all.
std::string zMark(double z) { return standsOut(z) ? (z >= 0 ? "stands-out over" : "stands-out under") : ""; }

// Ranks pointers to the input's rows instead of copying them, so the input must outlive the call.
// The size totals are summed over all rows before the list is cut, so a code's share does not
// depend on how many codes are shown.
std::string topSection(const ReportInput& input, const std::map<std::string, const SignificanceRow*>& significance) {
  std::vector<const GraphletCountRow*> ranked;
  std::map<std::size_t, WideCount> bySize;
  for (const GraphletCountRow& row : input.counts) {
    ranked.push_back(&row);
    bySize[row.eventCount()] += row.count;
  }
  // Equal counts are ordered by code, because std::sort does not keep the order of equal elements;
  // the tie-break makes the ranking the same whatever the order of the rows in the file.
  std::sort(ranked.begin(), ranked.end(), [](const GraphletCountRow* a, const GraphletCountRow* b) {
    return a->count != b->count ? a->count > b->count : a->code < b->code;
  });
  // The minimum matters: resizing to a larger top would append null pointers, which the loop below
  // would dereference.
  ranked.resize(std::min(ranked.size(), input.top));
  // Decides both the z header and the z cells, so the two must keep using this one flag for the
  // columns to line up.
  const bool withZ = !input.significanceFileName.empty();

  std::string html = "<section id=\"top\">\n<h2>The " +
                     (ranked.empty() ? std::string("most frequent graphlets") : plural(ranked.size(), "most frequent graphlet")) +
                     "</h2>\n";
  if (ranked.empty()) return html + "<p>No graphlets.</p>\n</section>\n";
  html += "<p class=\"muted\">Each node is a horizontal line, labelled with its node code; each event is a "
          "vertical link between its two nodes, numbered in time order from left to right" +
          std::string(input.limits && input.limits->directed ? ", its arrow pointing at the event's target" : "") +
          ". The share is of all graphlets with the same number of events.</p>\n<table class=\"top\">\n<thead><tr>" +
          headerCell("rank") + headerCell("graphlet", "text") + headerCell("code", "text") +
          headerCell(input.estimates ? "estimate" : "count") +
          (input.estimates ? headerCell("95 % interval") : "") + headerCell("share of its size") +
          (withZ ? headerCell("z") : "") + "</tr></thead>\n<tbody>\n";
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    const GraphletCountRow& row = *ranked[i];
    html += "<tr>" + cell(std::to_string(i + 1)) +
            cell(row.directed ? drawDirectedGraphletEventsSvg(row.directedEvents, GraphletSvgForm::inPage)
                              : drawGraphletEventsSvg(row.events, GraphletSvgForm::inPage),
                 "drawing") +
            cell("<code>" + row.code + "</code>", "text") + cell(groupedCount(row.count));
    // The interval's header depends on input.estimates but its cell on the row itself, so the
    // columns line up only when the rows of an estimates file carry their intervals and other rows
    // do not.
    if (row.estimated) {
      html += cell(groupedCount(roundedCount(row.estimated->low)) + " &#8211; " +
                       groupedCount(roundedCount(row.estimated->high)),
                   "interval");
    }
    html += cell(escapeHtml(percentOf(row.count, bySize[row.eventCount()])));  // "<0.01%"
    if (withZ) {
      const auto found = significance.find(row.code);
      // A code absent from the significance file and one without a z-score both show a dash. The
      // end check has to come first, since the second test dereferences the iterator.
      if (found == significance.end() || !found->second->z) {
        html += cell("&#8211;");
      } else {
        html += cell(fixedDecimals(*found->second->z, 2), zMark(*found->second->z));
      }
    }
    html += "</tr>\n";
  }
  html += "</tbody>\n</table>\n</section>\n";
  return html;
}

// Hands all rows to the chart along with the limit, which applies to each group of equal event
// count and not to the chart as a whole.
std::string countsSection(const ReportInput& input) {
  std::string html = "<section id=\"counts\">\n<h2>Counts by number of events</h2>\n";
  if (input.counts.empty()) return html + "<p>No graphlets.</p>\n</section>\n";
  html += "<figure>" + countsChartSvg(input.counts, input.top) +
          "<figcaption>Bar lengths on a log scale; in each group up to " + std::to_string(input.top) +
          (input.estimates ? " codes, largest estimate first; the error bars are the 95 % intervals."
                           : " codes, largest count first.") +
          "</figcaption></figure>\n</section>\n";
  return html;
}

// Sorts the rows into those without a z-score, listed by code at the end, and those that stand
// out, which are only counted for the introductory sentence.
std::string significanceSection(const ReportInput& input) {
  std::string html = "<section id=\"significance\">\n<h2>Significance</h2>\n";
  std::vector<std::string> undefined;
  std::size_t outstanding = 0;
  for (const SignificanceRow& row : input.significance) {
    if (!row.z) {
      undefined.push_back(row.code);
    } else if (standsOut(*row.z)) {
      ++outstanding;
    }
  }
  html += "<p class=\"muted\">z-scores from <code>" + escapeHtml(input.significanceFileName) +
          "</code>: how many standard deviations each observed count lies above (right) or below (left) its mean "
          "in randomized networks. " +
          plural(outstanding, "code") + (outstanding == 1 ? " stands" : " stand") +
          " out with |z| &#8805; 2 (bold, in colour; dashed guides at &#177;2).</p>\n";
  // Also true when there are no rows at all (0 == 0), so the chart is drawn only when at least one
  // row has a z-score.
  if (input.significance.size() == undefined.size()) {
    html += "<p>No code has a z-score.</p>\n";
  } else {
    html += "<figure>" + zScoreChartSvg(input.significance, input.top) + "<figcaption>Up to " +
            std::to_string(input.top) + " codes of largest |z|, from the highest z down.</figcaption></figure>\n";
  }
  if (!undefined.empty()) {
    html += "<p class=\"muted\">No z-score (sd 0 in the randomized networks):";
    for (const std::string& code : undefined) html += " <code>" + code + "</code>";
    html += "</p>\n";
  }
  html += "</section>\n";
  return html;
}

std::string timelineSection(const ReportInput& input) {
  std::string html = "<section id=\"timeline\">\n<h2>Over time</h2>\n";
  if (input.timeline.empty()) return html + "<p>The timeline file holds no bins.</p>\n</section>\n";
  // The order of this list is shared: it numbers the legend entries, and the same list goes to
  // both charts. The limit is the smaller of the requested top and the number of series a timeline
  // can show.
  const std::vector<std::string> codes =
      mostFrequentTimelineCodes(input.timeline, std::min(input.top, kTimelineSeries));
  std::map<std::string, WideCount> totals;
  // A bin has one row per code, so the starts are collected in a set to count each bin once: rows
  // (0, A), (0, B) and (100, A) make 2 bins. Bins without rows are not counted, hence "holds
  // graphlets" in the text.
  std::set<int64_t> starts;
  for (const TimelineRow& row : input.timeline) {
    totals[row.code] += row.count;
    starts.insert(row.start);
  }
  // Compared with the file's own width to tell the reader about merged bins: a file width of 100
  // and a chart width of 300 give "bins merged by 3". The division is a whole-number one, so the
  // chart width is expected to be a multiple of a nonzero file width.
  const int64_t chartWidth = timelineChartBinWidth(input.timeline, input.binWidth);
  html += "<p class=\"muted\">From <code>" + escapeHtml(input.timelineFileName) + "</code>: every graphlet in the bin of "
          "its first event, in bins of " + std::to_string(input.binWidth) + " time units; " +
          plural(starts.size(), "bin") + (starts.size() == 1 ? " holds" : " hold") + " graphlets. The " + plural(codes.size(), "most frequent code") +
          ", one line each" +
          (chartWidth != input.binWidth ? "; bins merged by " + std::to_string(chartWidth / input.binWidth) +
                                              " to fit the chart's width"
                                        : std::string()) +
          ".</p>\n";
  html += "<div class=\"legend\">";
  for (std::size_t i = 0; i < codes.size(); ++i) {
    // A code that does not parse gets a legend entry without a drawing; its swatch, code and total
    // still appear.
    const std::optional<std::vector<GraphletCodeEvent>> events = parseGraphletCode(codes[i]);
    // Classes count from s1 while the list counts from 0.
    html += "<figure class=\"s" + std::to_string(i + 1) + "\"><span class=\"swatch\"></span>" +
            (events ? drawGraphletEventsSvg(*events, GraphletSvgForm::inPage) : std::string()) +
            "<figcaption><code>" + codes[i] + "</code> " + groupedCount(totals[codes[i]]) + "</figcaption></figure>";
  }
  html += "</div>\n";
  html += "<figure>" + timelineChartSvg(input.timeline, codes, input.binWidth, TimelineScale::counts) +
          "<figcaption>Graphlets of each code per bin; where no graphlet starts, the line falls to 0."
          "</figcaption></figure>\n";
  html += "<figure>" + timelineChartSvg(input.timeline, codes, input.binWidth, TimelineScale::shares) +
          "<figcaption>Each code's share of all graphlets of its bin; the lines break where no graphlet starts."
          "</figcaption></figure>\n</section>\n";
  return html;
}

}  // namespace

// An explicit title wins over the one derived from the limits or the file name. The totals are
// computed here once, so the header, the run section and the totals table show the same figures.
std::string renderReportPage(const ReportInput& input) {
  const std::string title = input.title.empty() ? defaultTitle(input) : input.title;
  Totals all;
  for (const GraphletCountRow& row : input.counts) {
    all.graphlets += row.count;
    ++all.codes;
  }
  std::map<std::string, const SignificanceRow*> significance;
  // Keeps addresses of the input's rows, valid as long as the input is unchanged. emplace does not
  // overwrite, so of two rows with the same code the first is used.
  for (const SignificanceRow& row : input.significance) significance.emplace(row.code, &row);

  std::string html = pageHead(title);
  html += "<header>\n<h1>" + escapeHtml(title) + "</h1>\n<p class=\"muted\">" +
          groupedCount(all.codes) + (all.codes == 1 ? " graphlet code, " : " graphlet codes, ") +
          groupedCount(all.graphlets) +
          (all.graphlets == 1 ? " graphlet" : " graphlets") + (input.estimates ? " (estimated)" : "") + "</p>\n";
  if (input.estimates) html += "<p class=\"estimates\">" + estimatesSentence(input) + "</p>\n";
  html += "</header>\n";
  html += runSection(input, all);
  html += totalsSection(input.counts, all);
  html += topSection(input, significance);
  html += countsSection(input);
  if (!input.significanceFileName.empty()) html += significanceSection(input);
  if (!input.timelineFileName.empty()) html += timelineSection(input);
  // Names the files without their folders, whereas the run section shows the counts and
  // significance names as they were given.
  html += "<footer>Made by evtmotif_report from <code>" + escapeHtml(fileNameOf(input.countsFileName)) + "</code>" +
          (input.significanceFileName.empty()
               ? std::string()
               : " and <code>" + escapeHtml(fileNameOf(input.significanceFileName)) + "</code>") +
          (input.timelineFileName.empty()
               ? std::string()
               : " and <code>" + escapeHtml(fileNameOf(input.timelineFileName)) + "</code>") +
          ".</footer>\n";
  html += pageTail();
  return html;
}
