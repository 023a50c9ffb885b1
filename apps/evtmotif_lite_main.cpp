// evtmotif_lite: the reduced counter. Five arguments, white-space separated
// integer input, one counts file.

#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <string>

#include "apps/program_support.h"
#include "counting/lite_graphlet_count.h"
#include "network/lite_temporal_network.h"
#include "network/text_parsing.h"

using program::unableToWrite;

int main(int argc, char* argv[]) {
  program::ignoreBrokenPipe();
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
  if (!program::limitsHoldDigits(k_tmp, n_tmp, delta_tmp)) return 1;

  const auto network = inputF.find(',') != std::string::npos
                           ? std::make_unique<lite::TemporalNetwork>(lite::split(inputF, ','))
                           : std::make_unique<lite::TemporalNetwork>(inputF);

  const int32_t k_max = text::parseInt(k_tmp);
  const int32_t n_max = text::parseInt(n_tmp);
  const int64_t delta_t = text::parseLongLong(delta_tmp);

  program::OutputFiles outputs;
  std::ofstream outputFile(outputF);
  if (!outputFile) return unableToWrite(outputF);
  outputs.add(outputF);
  try {
    if (!lite::graphletCount(network.get(), n_max, k_max, delta_t, &outputFile)) return 1;
  } catch (const std::bad_alloc&) {
    std::cout << program::countOutOfMemoryMessage(k_max, n_max, delta_t, "smaller limits") << std::endl;
    return 1;
  }
  outputFile.close();
  if (!outputFile) return unableToWrite(outputF);
  outputs.keep();
  // A run on input that loaded only in part ends with 2.
  return network->loadReportedError() ? 2 : 0;
}
