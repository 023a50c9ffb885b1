// evtmotif_lite: the reduced counter. Five arguments, white-space separated
// integer input, one counts file.

#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "counting/lite_graphlet_count.h"
#include "network/lite_temporal_network.h"
#include "network/text_parsing.h"

int main(int argc, char* argv[]) {
  std::string inputF;
  std::string k_tmp;
  std::string n_tmp;
  std::string delta_tmp;
  std::string outputF;
  if (argc - 1 != 5) {
    std::cout << "usage: " << argv[0] << " <input_file> <k_max> <n_max> <delta_t> <output_file>\n";
    return 1;
  }
  inputF = argv[1];
  k_tmp = argv[2];
  n_tmp = argv[3];
  delta_tmp = argv[4];
  outputF = argv[5];

  const auto network = inputF.find(',') != std::string::npos
                           ? std::make_unique<lite::TemporalNetwork>(lite::split(inputF, ','))
                           : std::make_unique<lite::TemporalNetwork>(inputF);

  const int32_t k_max = text::parseInt(k_tmp);
  const int32_t n_max = text::parseInt(n_tmp);
  const int64_t delta_t = text::parseLongLong(delta_tmp);

  std::ofstream outputFile(outputF);
  if (!outputFile) {
    std::cout << "ERROR: Unable to write file '" << outputF << "'" << std::endl;
    return 1;
  }
  if (!lite::graphletCount(network.get(), n_max, k_max, delta_t, &outputFile)) return 1;
  outputFile.close();
  if (!outputFile) {
    std::cout << "ERROR: Unable to write file '" << outputF << "'" << std::endl;
    return 1;
  }
  // A run on input that loaded only in part ends with 2.
  return network->loadReportedError() ? 2 : 0;
}
