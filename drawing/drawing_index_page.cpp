/*
 * Builds one HTML page of image figures in a single pass over the codes, collecting finished
 * markup per event count and then writing one section per group. The images are referred to by
 * relative name, so the page must lie beside them.
 */
#include "drawing/drawing_index_page.h"

#include <map>

#include "drawing/graphlet_svg.h"
#include "drawing/html_text.h"

std::string renderDrawingIndexPage(const std::string& title, const std::vector<std::string>& codes) {
  // Ordered by number of events; within a group in the order given.
  std::map<std::size_t, std::string> figuresByEvents;
  std::map<std::size_t, std::size_t> codesByEvents;
  for (const std::string& code : codes) {
    const auto events = parseGraphletCode(code);
    // Skipped before either map is touched, so a rejected code neither counts in a heading nor
    // opens an empty section.
    if (!events) continue;
    // Stating the size lets the browser reserve the space before a lazily loaded image arrives.
    const GraphletSvgSize size = graphletSvgSize(*events);
    const std::string name = escapeHtml(code);
    figuresByEvents[events->size()] += "<figure><img src=\"" + name + ".svg\" width=\"" + std::to_string(size.width) +
                                       "\" height=\"" + std::to_string(size.height) + "\" alt=\"graphlet " + name +
                                       "\" loading=\"lazy\"/><figcaption>" + name + "</figcaption></figure>\n";
    ++codesByEvents[events->size()];
  }
  std::string html = pageHead(title);
  html += "<h1>" + escapeHtml(title) + "</h1>\n";
  html += "<p class=\"muted\">Each node is a horizontal line, labelled with its node code; each event is a vertical "
          "link between its two nodes, numbered in time order from left to right.</p>\n";
  for (const auto& [events, figures] : figuresByEvents) {
    // Both maps are filled together, so the key is present here.
    const std::size_t count = codesByEvents[events];
    html += "<section>\n<h2>" + std::to_string(events) + (events == 1 ? " event" : " events") + ": " +
            std::to_string(count) + (count == 1 ? " graphlet" : " graphlets") + "</h2>\n<div class=\"drawings\">\n" +
            figures + "</div>\n</section>\n";
  }
  html += pageTail();
  return html;
}
