#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

// An orbit list file: one orbit key per line, the text before the first tab
// (further fields are ignored), without trailing blanks, tabs or carriage
// returns. Every line that carries a key is one column of the gdv file, in file
// order; empty lines (also CR LF ones) are skipped. A key written on several
// lines fills each of its columns. A byte order mark at the start is skipped.
struct OrbitList {
  std::map<std::string, std::vector<std::size_t>, std::less<>> columnsOf;  // key -> its columns
  std::size_t columns = 0;
  bool opened = false;  // false: the file could not be opened and reads as empty
};

OrbitList readOrbitList(const std::string& fileName);
