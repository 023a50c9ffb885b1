#pragma once

// A small XML reader for tests: checks that a text is well formed (one root,
// balanced tags, quoted and unique attributes, known entities) and gives its
// element tree. A leading <!DOCTYPE ...>, comments and processing
// instructions are skipped, so polyglot HTML pages can be read too.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct XmlElement {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::vector<XmlElement> children;
  std::string text;       // character data directly inside, entities decoded
  std::string innerText;  // character data of this element and all below it, in document order

  std::string attribute(const std::string& key) const;
  bool hasClass(const std::string& className) const;
};

struct XmlDocument {
  std::optional<XmlElement> root;
  std::string error;  // why the text is not well formed; empty when it is
};

XmlDocument parseXml(const std::string& text);

// Every element under (and including) `root` that `match` accepts, in document order.
std::vector<const XmlElement*> findElements(const XmlElement& root,
                                            const std::function<bool(const XmlElement&)>& match);
std::vector<const XmlElement*> elementsNamed(const XmlElement& root, const std::string& name);
std::vector<const XmlElement*> elementsWithClass(const XmlElement& root, const std::string& name,
                                                 const std::string& className);

}  // namespace testing_support
