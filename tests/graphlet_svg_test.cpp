/*
 * Draws codes as SVG, parses the text back into an element tree and checks the picture by its
 * geometry, the way a viewer would read it. The path runs from a code string through the drawing
 * function and parseXml to readPicture, which reduces the tree to a Picture; the tests compare
 * that with the events the code parser gives for the same string. Links, their x positions and
 * event numbers are kept in document order, so index i in a Picture stands for event i of the
 * code. Colour, size and markup checks look at the tree or the raw text directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "drawing/graphlet_svg.h"
#include "tests/xml_tree.h"

namespace {

using testing_support::elementsNamed;
using testing_support::elementsWithClass;
using testing_support::findElements;
using testing_support::parseXml;
using testing_support::XmlElement;

// std::stod throws when the attribute holds no leading number, so a caller that may meet an empty
// attribute has to test for that first.
double number(const XmlElement& element, const std::string& attribute) {
  return std::stod(element.attribute(attribute));
}

// What a reader of the picture sees: which node each horizontal line is
// (by the label written at its left end), and which two lines each link
// joins, left to right.
struct Picture {
  // Keys are exact doubles: a link end finds its node only if its y parses to the very same value
  // as the line's y. Iteration in key order runs down the page, as y grows downwards in SVG.
  std::map<double, int> nodeAtY;      // line height -> node label
  std::map<int, double> lineStartOf;  // node label -> left end of its line
  // Smaller label first, as in an undirected event; an end that lies on no node line is -1, which
  // matches no event.
  std::vector<std::pair<int, int>> links;
  std::vector<double> linkX;
  std::vector<std::string> eventNumbers;
  double width = 0;
  double height = 0;
};

// Uses EXPECT rather than ASSERT throughout, because a fatal gtest assertion can only stand in a
// function returning void.
Picture readPicture(const XmlElement& svg) {
  Picture picture;
  picture.width = number(svg, "width");
  picture.height = number(svg, "height");
  const auto lines = elementsWithClass(svg, "line", "node");
  const auto labels = elementsWithClass(svg, "text", "node-label");
  EXPECT_EQ(lines.size(), labels.size());
  for (const XmlElement* line : lines) {
    EXPECT_EQ(line->attribute("y1"), line->attribute("y2")) << "node lines are horizontal";
    const double y = number(*line, "y1");
    const double start = number(*line, "x1");
    // The label sits just left of the line's start, on its height.
    const auto label = std::find_if(labels.begin(), labels.end(), [&](const XmlElement* text) {
      // The text's y is 4 below its line: a line at y 20 starting at x 30 needs a label at y 24
      // with x between 20 and 30.
      return std::abs(number(*text, "y") - 4 - y) < 0.01 && number(*text, "x") < start &&
             number(*text, "x") > start - 10;
    });
    EXPECT_NE(label, labels.end()) << "no label for the line at y " << y;
    // The failed EXPECT above doesn't stop the loop, and end() must not be dereferenced below.
    if (label == labels.end()) continue;
    const int node = std::stoi((*label)->text);
    picture.nodeAtY[y] = node;
    picture.lineStartOf[node] = start;
  }
  for (const XmlElement* link : elementsWithClass(svg, "line", "link")) {
    EXPECT_EQ(link->attribute("x1"), link->attribute("x2")) << "links are vertical";
    // count() comes first because operator[] alone would insert an unknown height with node 0 and
    // upset the top-to-bottom check on nodeAtY.
    const int a = picture.nodeAtY.count(number(*link, "y1")) ? picture.nodeAtY[number(*link, "y1")] : -1;
    const int b = picture.nodeAtY.count(number(*link, "y2")) ? picture.nodeAtY[number(*link, "y2")] : -1;
    picture.links.emplace_back(std::min(a, b), std::max(a, b));
    picture.linkX.push_back(number(*link, "x1"));
  }
  for (const XmlElement* text : elementsWithClass(svg, "text", "event-number")) {
    picture.eventNumbers.push_back(text->text);
  }
  return picture;
}

// The longer ones are the extremes: a star and a chain that both reach the two-digit node 10 in
// nine events, and eight events on a single pair of nodes.
const std::vector<std::string> kCodes = {
    "12", "1212", "1223", "121223", "122312", "12233413", "1223242526272829210", "1223344556677889910",
    "1212121212121212",
};

TEST(GraphletSvg, IsWellFormedSmallAndWithoutScripts) {
  for (const std::string& code : kCodes) {
    for (const GraphletSvgForm form : {GraphletSvgForm::standalone, GraphletSvgForm::inPage}) {
      const std::string svg = drawGraphletSvg(code, form).value();
      const auto document = parseXml(svg);
      ASSERT_TRUE(document.root.has_value()) << code << ": " << document.error << "\n" << svg;
      const XmlElement& root = *document.root;
      EXPECT_EQ(root.name, "svg");
      EXPECT_EQ(root.attribute("xmlns"), "http://www.w3.org/2000/svg");
      // Compared as text, so both sizes must be written identically in the two places; one drawing
      // unit is then one pixel.
      EXPECT_EQ(root.attribute("viewBox"), "0 0 " + root.attribute("width") + " " + root.attribute("height"));
      // rfind with position 0 can only match at the start, so this is a prefix test.
      EXPECT_EQ(elementsNamed(root, "title").at(0)->text.rfind("graphlet " + code + ":", 0), 0u);
      EXPECT_TRUE(elementsNamed(root, "script").empty());
      EXPECT_TRUE(elementsNamed(root, "foreignObject").empty());
      // Names starting with "on" are event handlers such as onclick; searching for "href" anywhere
      // also catches xlink:href.
      EXPECT_TRUE(findElements(root, [](const XmlElement& e) {
                    return std::any_of(e.attributes.begin(), e.attributes.end(), [](const auto& attribute) {
                      return attribute.first.rfind("on", 0) == 0 || attribute.first.find("href") != std::string::npos;
                    });
                  }).empty());
      EXPECT_LT(svg.size(), 6000u) << code;
    }
  }
}

TEST(GraphletSvg, OneLinkPerEventBetweenTheLinesOfItsNodesInOrder) {
  for (const std::string& code : kCodes) {
    const auto events = parseGraphletCode(code).value();
    const auto document = parseXml(drawGraphletSvg(code).value());
    ASSERT_TRUE(document.root.has_value()) << document.error;
    const Picture picture = readPicture(*document.root);

    const int32_t nodes = graphletCodeNodeCount(events);
    ASSERT_EQ(picture.lineStartOf.size(), static_cast<std::size_t>(nodes)) << code;
    // With the size asserted above, this makes the labels exactly 1 to nodes, with no gap and no
    // stranger.
    for (int32_t node = 1; node <= nodes; ++node) EXPECT_EQ(picture.lineStartOf.count(node), 1u) << code;
    // Node 1 on top, then down in code order.
    int expectedNode = 1;
    for (const auto& [y, node] : picture.nodeAtY) EXPECT_EQ(node, expectedNode++) << code;

    ASSERT_EQ(picture.links.size(), events.size()) << code;
    std::vector<std::string> numbers;
    for (std::size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(picture.links[i], std::make_pair(events[i].lowCode, events[i].highCode)) << code << " event " << i + 1;
      if (i > 0) {
        EXPECT_GT(picture.linkX[i], picture.linkX[i - 1]) << code;
      }
      numbers.push_back(std::to_string(i + 1));
    }
    EXPECT_EQ(picture.eventNumbers, numbers) << code;

    // A node's line begins just before its first event, after the event before that.
    for (int32_t node = 1; node <= nodes; ++node) {
      // In 1223, node 3 first appears at index 1, so its line must start between the first and
      // second links, while nodes 1 and 2 start left of the first.
      const auto first = std::find_if(events.begin(), events.end(), [&](const GraphletCodeEvent& e) {
        return e.lowCode == node || e.highCode == node;
      });
      const auto index = static_cast<std::size_t>(first - events.begin());
      EXPECT_LT(picture.lineStartOf.at(node), picture.linkX[index]) << code << " node " << node;
      if (index > 0) {
        EXPECT_GT(picture.lineStartOf.at(node), picture.linkX[index - 1]) << code << " node " << node;
      }
    }
  }
}

// Width follows events, height follows nodes; the largest graphlets meant to
// be drawn (8 events, or 10 nodes, which take 9 events) stay a small picture.
TEST(GraphletSvg, SizeFollowsEventsAndNodes) {
  const auto size = [](const std::string& code) {
    // The temporary tree lives until the end of this statement, and Picture holds only copied
    // values.
    const Picture picture = readPicture(*parseXml(drawGraphletSvg(code).value()).root);
    return std::make_pair(picture.width, picture.height);
  };
  // One change at a time: 1212 adds an event to 12 but no node, and 1223 has as many events as
  // 1212 but a third node.
  EXPECT_LT(size("12").first, size("1212").first);
  EXPECT_EQ(size("12").second, size("1212").second);
  EXPECT_EQ(size("1212").first, size("1223").first);
  EXPECT_LT(size("1212").second, size("1223").second);
  const auto [width, height] = size("1223344556677889910");
  EXPECT_LE(width, 300);
  EXPECT_LE(height, 260);
  // Text stays readable at that size.
  const auto root = *parseXml(drawGraphletSvg("1223344556677889910").value()).root;
  for (const XmlElement* group : elementsNamed(root, "g")) {
    // Groups without the attribute are skipped, since number() would throw on empty text.
    if (!group->attribute("font-size").empty()) {
      EXPECT_GE(number(*group, "font-size"), 9);
    }
  }
}

// On a page the drawing takes the page's text colour; a file of its own
// picks light or dark colours by the viewer's colour scheme.
TEST(GraphletSvg, FollowsTheColourScheme) {
  const std::string inPage = drawGraphletSvg("1223", GraphletSvgForm::inPage).value();
  EXPECT_EQ(inPage.find("<style"), std::string::npos);
  const std::string standalone = drawGraphletSvg("1223").value();
  // Held in a named variable because elementsNamed returns pointers into the tree.
  const XmlElement standaloneRoot = parseXml(standalone).root.value();
  const auto styles = elementsNamed(standaloneRoot, "style");
  ASSERT_EQ(styles.size(), 1u);
  EXPECT_NE(styles[0]->text.find("@media (prefers-color-scheme:dark)"), std::string::npos);
  for (const std::string& svg : {inPage, standalone}) {
    EXPECT_EQ(svg.find("#000"), std::string::npos);
    EXPECT_EQ(svg.find("black"), std::string::npos);
    const XmlElement root = parseXml(svg).root.value();
    for (const XmlElement* group : elementsNamed(root, "g")) {
      // Joining the two values lets a group set at most one of them: currentColor for both would
      // give "currentColorcurrentColor" and fail.
      const std::string paint = group->attribute("stroke") + group->attribute("fill");
      EXPECT_TRUE(paint == "currentColor" || paint.empty()) << paint;
    }
  }
}

// A directed drawing: the same picture, each link with an arrowhead on it
// that points at the line of the event's target, next to the target's dot.
TEST(GraphletSvg, DirectedLinksPointAtTheirTargets) {
  // Covers an event answered in reverse (1221), new nodes that are sources (1232, 123121), and a
  // star around node 1 up to node 10, which is a code only when directed.
  for (const std::string code : {"12", "1221", "1223", "1232", "123121", "1213141516171819110"}) {
    const auto events = parseDirectedGraphletCode(code).value();
    const std::string svg = drawDirectedGraphletSvg(code).value();
    const auto document = parseXml(svg);
    ASSERT_TRUE(document.root.has_value()) << document.error;
    EXPECT_EQ(elementsNamed(*document.root, "title").at(0)->text.rfind("directed graphlet " + code + ":", 0), 0u);
    const Picture picture = readPicture(*document.root);
    ASSERT_EQ(picture.links.size(), events.size()) << code;
    std::map<int, double> yOf;
    for (const auto& [y, node] : picture.nodeAtY) yOf[node] = y;
    const auto arrows = elementsWithClass(*document.root, "polygon", "arrow");
    ASSERT_EQ(arrows.size(), events.size()) << code;
    for (std::size_t i = 0; i < events.size(); ++i) {
      // The link's pair is sorted and says nothing of direction; that is left to the arrow checks
      // below.
      EXPECT_EQ(picture.links[i], std::make_pair(std::min(events[i].sourceCode, events[i].targetCode),
                                                 std::max(events[i].sourceCode, events[i].targetCode)));
      // points="tipX,tipY leftX,baseY rightX,baseY": the tip is nearer the target than the base.
      double tipX = 0, tipY = 0, leftX = 0, baseY = 0;
      // Four conversions suffice: the third corner isn't read.
      ASSERT_EQ(std::sscanf(arrows[i]->attribute("points").c_str(), "%lf,%lf %lf,%lf", &tipX, &tipY, &leftX, &baseY), 4);
      const double target = yOf.at(events[i].targetCode);
      const double source = yOf.at(events[i].sourceCode);
      EXPECT_EQ(tipX, picture.linkX[i]) << code;
      // With the target at y 40 and the source at 20, a tip at 37 and base at 31 pass: 3 is less
      // than 9, 3 is under 6, and 9 is less than 20, so the head lies between the two lines.
      EXPECT_LT(std::abs(tipY - target), std::abs(baseY - target)) << code << " event " << i + 1;
      EXPECT_LT(std::abs(tipY - target), 6) << code;
      EXPECT_LT(std::abs(baseY - target), std::abs(source - target)) << code;
    }
  }
  EXPECT_TRUE(elementsWithClass(*parseXml(drawGraphletSvg("1223").value()).root, "polygon", "arrow").empty());
  // The second event, 3 to 4, shares no node with the first.
  EXPECT_FALSE(drawDirectedGraphletSvg("1234").has_value());
}

// 1213 is refused here though the directed form accepts it: without directions the third node has
// to hang on node 2, giving 1223.
TEST(GraphletSvg, RefusesTextThatIsNoCode) {
  for (const char* text : {"", "21", "1213", "12x", "<12>"}) EXPECT_FALSE(drawGraphletSvg(text).has_value()) << text;
}

}  // namespace
