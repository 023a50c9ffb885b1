#include "output/vector_file.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <unordered_map>
#include <vector>

bool generate_vector_file(std::string graphlet_list_file, std::string vector_file,
                          std::string counts_file) {
  std::cout << "Generating output in vector form..." << std::endl;

  std::vector<std::string> graphletList;
  std::ifstream listIn(graphlet_list_file);
  std::string line;
  while (std::getline(listIn, line)) {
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
  return !out.fail();
}
