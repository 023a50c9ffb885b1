// Reading graphlet codes back (parseGraphletCode) and drawing them
// (drawGraphletSvg).
//
// Input: a mode byte, then
// - even mode: a text. When it is read as a code, its events write the text
//   again, follow the rules of a code, and encode to the text; the drawing
//   shows them. When it is not, there is no drawing.
// - odd mode: steps of a graphlet grown event by event (each byte: which node
//   of the last event the next one keeps, and which node it joins). Its code,
//   as the encoder writes it, is read back to events that encode to the same
//   code; up to ten nodes, the graphlet's own events. (With more, a text can
//   also be read with fewer events: "1 11 1 11 2 11 1 2" of eleven nodes is
//   also "1 11 11 12 11 12" of twelve.)

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "drawing/graphlet_svg.h"
#include "encoding/graphlet_code_parse.h"
#include "encoding/graphlet_encoding.h"
#include "fuzz/fuzz_support.h"
#include "tests/xml_tree.h"

namespace {

std::string written(const std::vector<GraphletCodeEvent>& events) {
  std::string code;
  for (const GraphletCodeEvent& e : events) code += std::to_string(e.lowCode) + std::to_string(e.highCode);
  return code;
}

std::string eventsText(const std::vector<GraphletCodeEvent>& events) {
  std::string text;
  for (const GraphletCodeEvent& e : events) text += "(" + std::to_string(e.lowCode) + "," + std::to_string(e.highCode) + ")";
  return text;
}

std::string encoded(const std::vector<GraphletCodeEvent>& events) {
  std::vector<TEvent> sequence;
  int32_t time = 0;
  for (const GraphletCodeEvent& e : events) sequence.push_back(TEvent{++time, e.lowCode, e.highCode});
  return encodeGraphlet(sequence).encoding;
}

bool touches(const GraphletCodeEvent& e, int32_t node) { return e.lowCode == node || e.highCode == node; }

// The rules of a code, event by event.
void checkRules(const std::vector<GraphletCodeEvent>& events, const std::string& context) {
  FUZZ_CHECK(!events.empty() && events[0] == (GraphletCodeEvent{1, 2}), context + "\nfirst event is not (1,2)");
  int32_t largest = 2;
  for (std::size_t i = 1; i < events.size(); ++i) {
    const GraphletCodeEvent& e = events[i];
    const GraphletCodeEvent& last = events[i - 1];
    FUZZ_CHECK(1 <= e.lowCode && e.lowCode < e.highCode && e.highCode <= largest + 1,
               context + "\nevent " + std::to_string(i) + " has node codes out of order or range");
    FUZZ_CHECK(touches(last, e.lowCode) || touches(last, e.highCode),
               context + "\nevent " + std::to_string(i) + " shares no node with the one before");
    if (e.highCode == largest + 1) {
      FUZZ_CHECK(touches(last, e.lowCode), context + "\nthe new node of event " + std::to_string(i) +
                                               " hangs on no node of the event before");
      FUZZ_CHECK(largest != 2 || e.lowCode == 2, context + "\nthe third node does not join node 2");
      largest = e.highCode;
    }
  }
}

void checkDrawing(const std::string& code, const std::vector<GraphletCodeEvent>& events, const std::string& context) {
  const std::optional<std::string> svg = drawGraphletSvg(code);
  FUZZ_CHECK(svg.has_value(), context + "\na code without a drawing");
  const testing_support::XmlDocument document = testing_support::parseXml(*svg);
  FUZZ_CHECK(document.root.has_value(), context + "\ndrawing not well formed: " + document.error);
  const testing_support::XmlElement& root = *document.root;
  FUZZ_CHECK(root.name == "svg" && root.attribute("aria-label") == "graphlet " + code,
             context + "\ndrawing not labelled with its code");
  FUZZ_CHECK(testing_support::elementsWithClass(root, "line", "link").size() == events.size(),
             context + "\nnot one link per event");
  FUZZ_CHECK(testing_support::elementsWithClass(root, "line", "node").size() ==
                 static_cast<std::size_t>(graphletCodeNodeCount(events)),
             context + "\nnot one line per node");
  FUZZ_CHECK(testing_support::elementsNamed(root, "circle").size() == 2 * events.size(),
             context + "\nnot two dots per event");
  for (const char* size : {"width", "height"}) {
    const std::string value = root.attribute(size);
    FUZZ_CHECK(!value.empty() && value.find_first_not_of("0123456789") == std::string::npos && value[0] != '0',
               context + "\ndrawing " + size + " '" + value + "' is not a positive whole number");
  }
}

void checkText(const std::string& text) {
  const std::string context = "text '" + fuzzing::escaped(text) + "'";
  const auto events = parseGraphletCode(text);
  if (!events) {
    FUZZ_CHECK(!drawGraphletSvg(text).has_value(), context + "\na drawing of a text that is no code");
    return;
  }
  const std::string eventContext = context + " read as " + eventsText(*events);
  FUZZ_CHECK(written(*events) == text, eventContext + "\nthe events write another text");
  checkRules(*events, eventContext);
  FUZZ_CHECK(encoded(*events) == text, eventContext + "\nthe events encode to '" + encoded(*events) + "'");
  checkDrawing(text, *events, eventContext);
}

void checkGrownGraphlet(fuzzing::InputBytes& bytes) {
  // Node ids are unrelated to the codes the encoder gives.
  std::vector<TEvent> sequence{TEvent{1, 7, 3}};
  int32_t nodes = 2;
  std::vector<int32_t> ids{7, 3};
  for (std::string steps = bytes.rest(); const char step : steps) {
    const auto value = static_cast<uint8_t>(step);
    const TEvent& last = sequence.back();
    const int32_t kept = (value & 1) != 0 ? last.node2 : last.node1;
    const std::size_t pick = (value >> 1) % (ids.size() + 1);
    int32_t other = pick < ids.size() ? ids[pick] : 0;
    if (other == 0 || other == kept) {
      other = 100 + nodes++;
      ids.push_back(other);
    }
    // Either node may come first in the event.
    const bool keptFirst = (value & 0x80) != 0;
    sequence.push_back(TEvent{last.time + 1, keptFirst ? kept : other, keptFirst ? other : kept});
  }
  const encoding_nodeCodes encoding = encodeGraphlet(sequence);
  std::vector<GraphletCodeEvent> expected;
  for (const TEvent& e : sequence) {
    const int32_t a = encoding.nodeCodes.at(e.node1);
    const int32_t b = encoding.nodeCodes.at(e.node2);
    expected.push_back(GraphletCodeEvent{std::min(a, b), std::max(a, b)});
  }
  const std::string context = "graphlet code '" + encoding.encoding + "' of " + eventsText(expected);
  const auto events = parseGraphletCode(encoding.encoding);
  FUZZ_CHECK(events.has_value(), context + "\nan encoder's code is not read");
  FUZZ_CHECK(events->size() <= sequence.size(), context + "\nread with more events than it has");
  FUZZ_CHECK(encoded(*events) == encoding.encoding, context + "\nread as " + eventsText(*events) +
                                                        ", which encodes otherwise");
  // Up to ten nodes, 10 is the only code of two digits, and no digit can start at its 0.
  if (nodes <= 10) FUZZ_CHECK(*events == expected, context + "\nread as " + eventsText(*events));
  checkDrawing(encoding.encoding, *events, context);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzzing::InputBytes bytes(data, size);
  if ((bytes.next() & 1) == 0) {
    checkText(bytes.rest());
  } else {
    checkGrownGraphlet(bytes);
  }
  return 0;
}
