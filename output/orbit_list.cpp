#include "output/orbit_list.h"

#include <fstream>

#include "network/text_parsing.h"

OrbitList readOrbitList(const std::string& fileName) {
  OrbitList list;
  std::ifstream in(fileName);
  list.opened = in.is_open() && text::isReadableFile(fileName);
  std::string line;
  bool firstLine = true;
  while (list.opened && std::getline(in, line)) {
    if (firstLine) text::skipByteOrderMark(line);
    firstLine = false;
    // A list saved with CR LF line ends, or with blanks after a key, names the same keys.
    if (line.ends_with('\r')) line.pop_back();
    if (line.empty()) continue;
    std::string key = line.substr(0, line.find('\t'));
    key.erase(key.find_last_not_of(" \t\r") + 1);
    list.columnsOf[key].push_back(list.columns++);
  }
  return list;
}
