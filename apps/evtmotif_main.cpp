// evtmotif: counts the temporal graphlets of a network and writes the counts,
// the node graphlet degree vectors and, on request, a graphlet vector file.

#include <unistd.h>

#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "api/evtmotif.h"
#include "counting/graphlet_count.h"
#include "network/text_parsing.h"

namespace {

constexpr const char* kUsageAfterWrongCount =
    "<input_file[s]> <k_max> <n_max> <delta_t> <output base filename> -d delimiter [tab by "
    "default] -v <file with temporal graphlet list> -g <file with temporal orbit list> -t <count "
    "only causal type> -h help";
constexpr const char* kUsageAfterHelp =
    "<input_file[s]> <k_max> <n_max> <delta_t> <output base filename> -d delimiter [tab by "
    "default] -v <file with temporal graphlet list> -g <file with temporal orbit list> -t <count "
    "only causal type>  -h help";
constexpr const char* kThreadsOption = "  -p <number of threads> [all cores by default]";

// Exit statuses: 0 a clean run, 1 a usage or output error, 2 a run on input
// that loaded only in part.
constexpr int kExitUsageOrOutput = 1;
constexpr int kExitPartialInput = 2;

int unableToWrite(const std::string& fileName) {
  std::cout << "ERROR: Unable to write file '" << fileName << "'" << std::endl;
  return kExitUsageOrOutput;
}

// A thread count is a plain positive decimal number.
bool parseThreadCount(const std::string& text, unsigned& threads) {
  if (text.empty() || text.size() > 6) return false;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0) return false;
  threads = value;
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::time_t start = std::time(nullptr);
  std::string graphletListFile = "0";
  std::string orbitListFile = "0";
  std::string delimiter = "\t";
  bool vectorWanted = false;
  int32_t useOrbitList = 0;
  std::string threadsText;

  if (argc - 1 < 5) {
    std::cout << "ERROR: Incorrect number of input parameters\n";
    std::cout << "USAGE: " << argv[0] << kUsageAfterWrongCount << '\n' << kThreadsOption << '\n';
    return kExitUsageOrOutput;
  }
  const std::string inputArgument = argv[1];
  const std::string kText = argv[2];
  const std::string nText = argv[3];
  const std::string deltaText = argv[4];
  const std::string outputBase = argv[5];

  int option = 0;
  while ((option = getopt(argc, argv, "d:v:g:thp:")) != -1) {
    switch (option) {
      case 'd':
        delimiter = optarg;
        if (delimiter == "tab" || delimiter == "\\t") delimiter = "\t";
        break;
      case 'v':
        graphletListFile = optarg;
        vectorWanted = true;
        break;
      case 'g':
        orbitListFile = optarg;
        useOrbitList = 1;
        break;
      case 't':
        ONLY_CAUSAL_EVENTS = true;
        break;
      case 'p':
        threadsText = optarg;
        break;
      case 'h':
        std::cout << "USAGE: " << argv[0] << kUsageAfterHelp << '\n' << kThreadsOption << '\n';
        return 0;
      default:  // getopt has printed its diagnostic
        return kExitUsageOrOutput;
    }
  }
  if (delimiter.empty()) {
    std::cout << "ERROR: the delimiter must not be empty\n";
    return kExitUsageOrOutput;
  }
  unsigned threads = evtmotif::availableCpuCount();
  if (!threadsText.empty()) {
    if (!parseThreadCount(threadsText, threads)) {
      std::cout << "ERROR: the number of threads must be a positive integer\n";
      return kExitUsageOrOutput;
    }
  }

  const auto network =
      evtmotif::load(inputArgument, {.delimiter = delimiter, .directed = false}, evtmotif::standardOutputSink());

  const int32_t k_max = text::parseInt(kText);
  const int32_t n_max = text::parseInt(nText);
  const int64_t delta_t = text::parseLongLong(deltaText);
  const evtmotif::OutputNames names = evtmotif::outputNames(outputBase, k_max, n_max, delta_t, ONLY_CAUSAL_EVENTS);

  const std::string& countsFileName = names.counts;
  std::ofstream countsFile(countsFileName);
  if (!countsFile) return unableToWrite(countsFileName);
  const std::string& gdvFileName = names.gdv;
  std::ofstream gdvFile(gdvFileName);
  if (!gdvFile) return unableToWrite(gdvFileName);

  if (!graphletCount(network.get(), n_max, k_max, delta_t, &countsFile, &gdvFile, useOrbitList,
                     orbitListFile, threads)) {
    return kExitUsageOrOutput;
  }
  if (!countsFile) return unableToWrite(countsFileName);
  if (!gdvFile) return unableToWrite(gdvFileName);

  if (vectorWanted) {
    const std::string& vectorFileName = names.graphletVector;
    if (!evtmotif::generate_vector_file(graphletListFile, vectorFileName, countsFileName)) {
      return unableToWrite(vectorFileName);
    }
  }

  const double elapsed = std::difftime(std::time(nullptr), start);
  const std::string& timeFileName = names.time;
  std::ofstream timeFile(timeFileName);
  timeFile << "Running Time(sec): " << elapsed << '\n';
  timeFile.close();
  if (!timeFile) return unableToWrite(timeFileName);
  std::cout << "Total running time: " << elapsed << " seconds" << std::endl;

  // With an orbit list the counting driver has already written and closed the gdv file.
  if (gdvFile.is_open()) {
    gdvFile.close();
    if (!gdvFile) return unableToWrite(gdvFileName);
  }
  countsFile.close();
  if (!countsFile) return unableToWrite(countsFileName);
  return network->loadReportedError() ? kExitPartialInput : 0;
}
