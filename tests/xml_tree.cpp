/*
 * Parses XML text into a tree of elements and searches that tree. Reader descends recursively with
 * one shared cursor, at_, and one shared error text, error_: a step that fails sets the error and
 * returns, its callers stop in turn, and read turns the error into a message with the offset. The
 * search functions walk a finished tree in document order and return pointers into it, so the tree
 * must outlive the result and stay unchanged.
 */
#include "tests/xml_tree.h"

#include <cstdint>
#include <sstream>

namespace testing_support {

namespace {

// Bytes from 0x80 up count as name characters, so UTF-8 names pass without decoding. The cast is
// needed because char may be signed, which would make those bytes negative.
bool isNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The lead byte carries the top bits and each further byte six more: 0xE9 becomes C3 A9, and
// 0x20AC becomes E2 82 AC.
void appendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Keeps a reference to the text, which must outlive it, and serves for one read, since the cursor
// and the error are not reset.
class Reader {
 public:
  explicit Reader(const std::string& text) : text_(text) {}

  XmlDocument read() {
    XmlDocument document;
    skipMisc(true);
    // skipMisc returns nothing, so an unterminated comment or instruction shows only through the
    // error text.
    if (failed()) return fail(document);
    if (at_ >= text_.size() || text_[at_] != '<') {
      error_ = "no root element";
      return fail(document);
    }
    XmlElement root;
    if (!element(root)) return fail(document);
    skipMisc(false);
    if (failed()) return fail(document);
    if (at_ != text_.size()) {
      error_ = "content after the root element";
      return fail(document);
    }
    // The tree is moved in only after the end of the text has been checked, so a failed document
    // never carries a half-built root.
    document.root = std::move(root);
    return document;
  }

 private:
  bool failed() const { return !error_.empty(); }

  XmlDocument fail(XmlDocument& document) {
    std::ostringstream message;
    // The offset is where the cursor stopped: empty text gives "no root element at offset 0".
    message << error_ << " at offset " << at_;
    document.error = message.str();
    return document;
  }

  // compare shortens the range at the end of the text, so a prefix cut off there is simply
  // unequal. It accepts a cursor equal to the size but throws beyond it, so at_ must never pass
  // the end.
  bool startsWith(const char* prefix) const { return text_.compare(at_, std::char_traits<char>::length(prefix), prefix) == 0; }

  // White space, comments, processing instructions and (before the root) one doctype.
  void skipMisc(bool doctypeAllowed) {
    for (;;) {
      while (at_ < text_.size() && isSpace(text_[at_])) ++at_;
      if (startsWith("<!--")) {
        if (!skipPast("-->")) return;
      } else if (startsWith("<?")) {
        if (!skipPast("?>")) return;
      } else if (doctypeAllowed && startsWith("<!DOCTYPE")) {
        if (!skipPast(">")) return;
        // A second doctype is left in place and then fails in element, where '!' cannot start a
        // name.
        doctypeAllowed = false;
      } else {
        return;
      }
    }
  }

  bool skipPast(const char* end) {
    const std::size_t found = text_.find(end, at_);
    // The cursor stays put on failure, so the reported offset is that of the opening, not of the
    // end of the text.
    if (found == std::string::npos) {
      error_ = std::string("unterminated construct, no ") + end;
      return false;
    }
    at_ = found + std::char_traits<char>::length(end);
    return true;
  }

  bool name(std::string& out) {
    if (at_ >= text_.size() || !isNameStart(text_[at_])) {
      error_ = "expected a name";
      return false;
    }
    const std::size_t begin = at_;
    while (at_ < text_.size() && isNameChar(text_[at_])) ++at_;
    out = text_.substr(begin, at_ - begin);
    return true;
  }

  // Decodes one entity or character reference starting at '&'.
  bool reference(std::string& out) {
    const std::size_t end = text_.find(';', at_);
    // The longest form needed, &#x10FFFF;, has its semicolon 9 characters after the '&'. The bound
    // also leaves at most 8 decimal or 7 hexadecimal digits, which fit in 32 bits.
    if (end == std::string::npos || end - at_ > 10) {
      error_ = "bare '&'";
      return false;
    }
    const std::string entity = text_.substr(at_ + 1, end - at_ - 1);
    static const std::map<std::string, char> named = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    if (const auto it = named.find(entity); it != named.end()) {
      out += it->second;
    } else if (entity.size() > 1 && entity[0] == '#') {
      const bool hex = entity[1] == 'x';
      const std::string digits = entity.substr(hex ? 2 : 1);
      // Checked before std::stoul, which throws when there are no digits and would accept a sign
      // or leading blanks.
      if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos) {
        error_ = "bad character reference &" + entity + ";";
        return false;
      }
      appendUtf8(out, static_cast<uint32_t>(std::stoul(digits, nullptr, hex ? 16 : 10)));
    } else {
      error_ = "unknown entity &" + entity + ";";
      return false;
    }
    at_ = end + 1;
    return true;
  }

  // Expects the cursor on '<' and, on success, leaves it just after the element's end. Each
  // nesting level is one recursive call.
  bool element(XmlElement& out) {
    ++at_;  // '<'
    if (!name(out.name)) return false;
    for (;;) {
      // Remembers whether white space was skipped: in <a b="1"c="2"> the cursor has not moved
      // before c, which is an error. The two tag endings are tested first because they need no
      // space.
      const std::size_t before = at_;
      while (at_ < text_.size() && isSpace(text_[at_])) ++at_;
      if (at_ >= text_.size()) {
        error_ = "unterminated start tag <" + out.name;
        return false;
      }
      if (startsWith("/>")) {
        at_ += 2;
        return true;
      }
      if (text_[at_] == '>') {
        ++at_;
        break;
      }
      if (at_ == before) {
        error_ = "attributes must be separated by white space in <" + out.name;
        return false;
      }
      std::string key;
      if (!name(key)) return false;
      while (at_ < text_.size() && isSpace(text_[at_])) ++at_;
      if (at_ >= text_.size() || text_[at_] != '=') {
        error_ = "attribute " + key + " has no value";
        return false;
      }
      ++at_;
      while (at_ < text_.size() && isSpace(text_[at_])) ++at_;
      if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\'')) {
        error_ = "attribute " + key + " is not quoted";
        return false;
      }
      // Only the same quote ends the value, so the other kind may stand inside it.
      const char quote = text_[at_++];
      std::string value;
      while (at_ < text_.size() && text_[at_] != quote) {
        if (text_[at_] == '<') {
          error_ = "'<' in the value of " + key;
          return false;
        }
        if (text_[at_] == '&') {
          if (!reference(value)) return false;
        } else {
          value += text_[at_++];
        }
      }
      if (at_ >= text_.size()) {
        error_ = "unterminated value of " + key;
        return false;
      }
      ++at_;
      // emplace keeps the existing entry and returns false for a key already present, which is how
      // a repeated attribute is found.
      if (!out.attributes.emplace(key, value).second) {
        error_ = "attribute " + key + " repeated in <" + out.name + ">";
        return false;
      }
    }
    // Content up to the matching end tag.
    for (;;) {
      if (at_ >= text_.size()) {
        error_ = "<" + out.name + "> is not closed";
        return false;
      }
      // The longer openings are tested before the bare '<', which would otherwise take them for a
      // child and fail on its name.
      if (startsWith("</")) {
        at_ += 2;
        std::string closing;
        if (!name(closing)) return false;
        while (at_ < text_.size() && isSpace(text_[at_])) ++at_;
        // The innermost open element is reported: <a><b></a> gives "<b> closed by </a>".
        if (closing != out.name || at_ >= text_.size() || text_[at_] != '>') {
          error_ = "<" + out.name + "> closed by </" + closing + ">";
          return false;
        }
        ++at_;
        return true;
      }
      if (startsWith("<!--")) {
        if (!skipPast("-->")) return false;
      } else if (startsWith("<![CDATA[")) {
        // The opening is 9 characters long and the terminator 3: for <![CDATA[a<b]]> at offset 0,
        // begin is 9 and the cursor ends at 15, leaving the 3 characters a<b. References inside
        // are not decoded.
        const std::size_t begin = at_ + 9;
        if (!skipPast("]]>")) return false;
        out.text += text_.substr(begin, at_ - 3 - begin);
        out.innerText += text_.substr(begin, at_ - 3 - begin);
      } else if (startsWith("<?")) {
        if (!skipPast("?>")) return false;
      } else if (text_[at_] == '<') {
        XmlElement child;
        if (!element(child)) return false;
        // text holds only an element's own characters, while innerText includes its children's in
        // reading order: <a>x<b>y</b>z</a> gives "xz" and "xyz". This must come before child is
        // moved from.
        out.innerText += child.innerText;
        out.children.push_back(std::move(child));
      } else if (text_[at_] == '&') {
        std::string decoded;
        if (!reference(decoded)) return false;
        out.text += decoded;
        out.innerText += decoded;
      } else {
        // The cursor advances only in the second statement, so both strings receive the same
        // character.
        out.text += text_[at_];
        out.innerText += text_[at_++];
      }
    }
  }

  const std::string& text_;
  std::size_t at_ = 0;
  std::string error_;
};

void collect(const XmlElement& element, const std::function<bool(const XmlElement&)>& match,
             std::vector<const XmlElement*>& found) {
  // An element comes before its descendants, and the starting element itself is tested too.
  if (match(element)) found.push_back(&element);
  for (const XmlElement& child : element.children) collect(child, match, found);
}

}  // namespace

std::string XmlElement::attribute(const std::string& key) const {
  const auto it = attributes.find(key);
  // A missing attribute and an empty one look the same to the caller.
  return it == attributes.end() ? std::string() : it->second;
}

bool XmlElement::hasClass(const std::string& className) const {
  // Splits at white space and compares whole names: "bar wide" has the class bar, "barchart" does
  // not.
  std::istringstream classes(attribute("class"));
  std::string one;
  while (classes >> one) {
    if (one == className) return true;
  }
  return false;
}

XmlDocument parseXml(const std::string& text) { return Reader(text).read(); }

std::vector<const XmlElement*> findElements(const XmlElement& root,
                                            const std::function<bool(const XmlElement&)>& match) {
  std::vector<const XmlElement*> found;
  collect(root, match, found);
  return found;
}

std::vector<const XmlElement*> elementsNamed(const XmlElement& root, const std::string& name) {
  // The lambda may capture name by reference because the search finishes before this call returns.
  return findElements(root, [&](const XmlElement& e) { return e.name == name; });
}

std::vector<const XmlElement*> elementsWithClass(const XmlElement& root, const std::string& name,
                                                 const std::string& className) {
  return findElements(root, [&](const XmlElement& e) { return e.name == name && e.hasClass(className); });
}

}  // namespace testing_support
