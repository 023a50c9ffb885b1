#include "output/orbit_list.h"

#include <fstream>

OrbitList readOrbitList(const std::string& fileName) {
  OrbitList list;
  std::ifstream in(fileName);
  list.opened = in.is_open();
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    list.columnsOf[line.substr(0, line.find('\t'))].push_back(list.columns++);
  }
  return list;
}
