#include "apps/run_driver.h"

#include <unistd.h>

#include <fstream>
#include <iostream>

#include "api/evtmotif.h"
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

std::optional<int> parseRunArguments(int argc, char* argv[], RunArguments& arguments, std::ostream& console,
                                     bool parserDiagnostics) {
  if (argc - 1 < 5) {
    console << "ERROR: Incorrect number of input parameters\n";
    console << "USAGE: " << argv[0] << kUsageAfterWrongCount << '\n' << kThreadsOption << '\n';
    return kExitUsageOrOutput;
  }
  arguments.input = argv[1];
  arguments.kText = argv[2];
  arguments.nText = argv[3];
  arguments.deltaText = argv[4];
  arguments.outputBase = argv[5];

  std::string threadsText;
  opterr = parserDiagnostics ? 1 : 0;
  int option = 0;
  while ((option = getopt(argc, argv, "d:v:g:thp:")) != -1) {
    switch (option) {
      case 'd': {
        const std::string value = optarg;
        arguments.delimiter = value == "tab" || value == "\\t" ? std::string(1, '\t') : value;
        break;
      }
      case 'v':
        arguments.graphletListFile = optarg;
        arguments.vectorWanted = true;
        break;
      case 'g':
        arguments.orbitListFile = optarg;
        arguments.useOrbitList = 1;
        break;
      case 't':
        ONLY_CAUSAL_EVENTS = true;
        break;
      case 'p':
        threadsText = optarg;
        break;
      case 'h':
        console << "USAGE: " << argv[0] << kUsageAfterHelp << '\n' << kThreadsOption << '\n';
        return 0;
      default:  // getopt has printed its diagnostic
        return kExitUsageOrOutput;
    }
  }
  if (arguments.delimiter.empty()) {
    console << "ERROR: the delimiter must not be empty\n";
    return kExitUsageOrOutput;
  }
  arguments.threads = evtmotif::availableCpuCount();
  if (!threadsText.empty()) {
    if (!parseThreadCount(threadsText, arguments.threads)) {
      console << "ERROR: the number of threads must be a positive integer\n";
      return kExitUsageOrOutput;
    }
  }
  return std::nullopt;
}

int runCount(const RunArguments& arguments, TemporalNetwork& network, std::time_t start,
             const CountFunction& countFunction) {
  const int32_t k_max = text::parseInt(arguments.kText);
  const int32_t n_max = text::parseInt(arguments.nText);
  const int64_t delta_t = text::parseLongLong(arguments.deltaText);
  const evtmotif::OutputNames names =
      evtmotif::outputNames(arguments.outputBase, k_max, n_max, delta_t, ONLY_CAUSAL_EVENTS);

  const std::string& countsFileName = names.counts;
  std::ofstream countsFile(countsFileName);
  if (!countsFile) return unableToWrite(countsFileName);
  const std::string& gdvFileName = names.gdv;
  std::ofstream gdvFile(gdvFileName);
  if (!gdvFile) return unableToWrite(gdvFileName);

  if (!graphletCount(&network, n_max, k_max, delta_t, &countsFile, &gdvFile, arguments.useOrbitList,
                     arguments.orbitListFile, arguments.threads, countFunction)) {
    return kExitUsageOrOutput;
  }
  if (!countsFile) return unableToWrite(countsFileName);
  if (!gdvFile) return unableToWrite(gdvFileName);

  if (arguments.vectorWanted) {
    const std::string& vectorFileName = names.graphletVector;
    if (!evtmotif::generate_vector_file(arguments.graphletListFile, vectorFileName, countsFileName)) {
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
  return network.loadReportedError() ? kExitPartialInput : 0;
}
