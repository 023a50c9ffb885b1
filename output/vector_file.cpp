/*
 * Joins a graphlet list with a counts file by code. writeVectorFile does the work on two tables
 * held in memory, and generate_vector_file only puts the console line in front. Counts stay text
 * and are never parsed as numbers.
 */
#include "output/vector_file.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "network/text_parsing.h"

bool generate_vector_file(std::string graphlet_list_file, std::string vector_file,
                          std::string counts_file) {
  std::cout << kVectorFormLine << std::endl;
  return writeVectorFile(graphlet_list_file, vector_file, counts_file);
}

bool writeVectorFile(const std::string& graphlet_list_file, const std::string& vector_file,
                     const std::string& counts_file) {
  std::vector<std::string> graphletList;
  std::ifstream listIn(graphlet_list_file);
  std::string line;
  bool firstLine = true;
  while (std::getline(listIn, line)) {
    if (firstLine) {
      text::skipByteOrderMark(line);
      // Without this, such a file would yield one "0" line instead of an empty output.
      if (line.empty() && listIn.eof()) break;  // the file held only the mark
    }
    firstLine = false;
    // For an all-blank line npos + 1 is 0, which clears it; it stays an entry, so output lines
    // keep matching list lines.
    line.erase(line.find_last_not_of(" \n\r\t") + 1);
    graphletList.push_back(line);
  }

  std::unordered_map<std::string, std::string> countText;
  std::ifstream countsIn(counts_file);
  while (std::getline(countsIn, line)) {
    std::istringstream fields(line);
    std::string code;
    std::string count;
    fields >> code >> count;
    countText[code] = count;
  }

  // Opened only now, so that the inputs are read completely even if one of
  // them is the output file itself.
  std::ofstream out(vector_file);
  for (const std::string& entry : graphletList) {
    auto found = countText.find(entry);
    out << (found == countText.end() ? std::string("0") : found->second) << '\n';
    out.flush();
  }
  out.close();
  // Checked after close, which writes out remaining bytes and can itself fail; a failed open shows
  // here too.
  return !out.fail();
}
