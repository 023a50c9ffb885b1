// evtmotif: counts the temporal graphlets of a network and writes the counts,
// the node graphlet degree vectors and, on request, a graphlet vector file.

#include <unistd.h>

#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>

#include "api/evtmotif.h"
#include "apps/program_loading.h"
#include "apps/program_support.h"
#include "counting/graphlet_count.h"
#include "network/text_parsing.h"

namespace {

using program::kExitPartialInput;
using program::kExitUsageOrOutput;
using program::unableToOpen;
using program::unableToWrite;

constexpr const char* kUsageAfterWrongCount =
    "<input_file[s]> <k_max> <n_max> <delta_t> <output base filename> -d delimiter [tab by "
    "default] -v <file with temporal graphlet list> -g <file with temporal orbit list> -t <count "
    "only causal type> -h help";
constexpr const char* kUsageAfterHelp =
    "<input_file[s]> <k_max> <n_max> <delta_t> <output base filename> -d delimiter [tab by "
    "default] -v <file with temporal graphlet list> -g <file with temporal orbit list> -t <count "
    "only causal type>  -h help";
constexpr const char* kMoreOptions =
    "  -p <number of threads> [every CPU this process may use by default]\n"
    "  -q quiet: no progress lines, one line for all self loops\n";

void printUsage(const char* program, const char* usage) {
  std::cout << "USAGE: " << program << usage << '\n' << kMoreOptions;
}

}  // namespace

int main(int argc, char* argv[]) {
  program::ignoreBrokenPipe();
  const std::time_t start = std::time(nullptr);
  std::string graphletListFile = "0";
  std::string orbitListFile = "0";
  std::string delimiter = "\t";
  bool vectorWanted = false;
  int32_t useOrbitList = 0;
  bool quiet = false;
  std::string threadsText;

  if (program::onlyArgumentAsksForHelp(argc, argv)) {
    printUsage(argv[0], kUsageAfterHelp);
    return 0;
  }
  if (argc - 1 < 5) {
    std::cout << "ERROR: Incorrect number of input parameters\n";
    printUsage(argv[0], kUsageAfterWrongCount);
    return kExitUsageOrOutput;
  }
  // An option written first would be taken for the input file or a limit.
  if (program::optionAmongPositionals(argv, {"-d", "-v", "-g", "-t", "-p", "-h", "-q", "--help"})) {
    printUsage(argv[0], kUsageAfterWrongCount);
    return kExitUsageOrOutput;
  }
  const std::string inputArgument = argv[1];
  const std::string kText = argv[2];
  const std::string nText = argv[3];
  const std::string deltaText = argv[4];
  const std::string outputBase = argv[5];

  int option = 0;
  while ((option = getopt(argc, argv, "d:v:g:thp:q")) != -1) {
    switch (option) {
      case 'd':
        delimiter = program::delimiterFromOption(optarg);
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
      case 'q':
        quiet = true;
        break;
      case 'h':
        printUsage(argv[0], kUsageAfterHelp);
        return 0;
      default:  // getopt has printed its diagnostic
        return kExitUsageOrOutput;
    }
  }
  if (delimiter.empty()) return program::refuse(program::kEmptyDelimiter);
  unsigned threads = evtmotif::availableCpuCount();
  if (!threadsText.empty()) {
    const std::optional<unsigned> parsed = program::parseThreadCount(threadsText);
    if (!parsed) return program::refuse(program::kBadThreadCount);
    threads = *parsed;
  }
  if (!program::limitsHoldDigits(kText, nText, deltaText)) return kExitUsageOrOutput;
  // Both lists are read only after counting; a wrong name must not cost the count.
  if (vectorWanted && !text::isReadableFile(graphletListFile)) return unableToOpen(graphletListFile);
  if (useOrbitList != 0 && !text::isReadableFile(orbitListFile)) return unableToOpen(orbitListFile);
  const int32_t k_max = text::parseInt(kText);
  const int32_t n_max = text::parseInt(nText);
  const int64_t delta_t = text::parseLongLong(deltaText);

  const std::unique_ptr<TemporalNetwork> network = program::loadInput(inputArgument, delimiter, quiet);
  if (!network) return kExitUsageOrOutput;

  const evtmotif::OutputNames names = evtmotif::outputNames(outputBase, k_max, n_max, delta_t, ONLY_CAUSAL_EVENTS);

  // Declared before the streams, so that they are closed before a failed run removes the files.
  program::OutputFiles outputs;
  const std::string& countsFileName = names.counts;
  std::ofstream countsFile(countsFileName);
  if (!countsFile) return unableToWrite(countsFileName);
  outputs.add(countsFileName);
  const std::string& gdvFileName = names.gdv;
  std::ofstream gdvFile(gdvFileName);
  if (!gdvFile) return unableToWrite(gdvFileName);
  outputs.add(gdvFileName);

  try {
    if (!graphletCount(network.get(), n_max, k_max, delta_t, &countsFile, &gdvFile, useOrbitList, orbitListFile,
                       threads, !quiet)) {
      return kExitUsageOrOutput;
    }
    if (!countsFile) return unableToWrite(countsFileName);
    if (!gdvFile) return unableToWrite(gdvFileName);

    if (vectorWanted) {
      const std::string& vectorFileName = names.graphletVector;
      outputs.addBeforeOpening(vectorFileName);
      if (!evtmotif::generate_vector_file(graphletListFile, vectorFileName, countsFileName)) {
        return unableToWrite(vectorFileName);
      }
    }
  } catch (const std::bad_alloc&) {
    std::cout << '\n' << program::countOutOfMemoryMessage(k_max, n_max, delta_t, "smaller limits") << std::endl;
    return kExitUsageOrOutput;
  } catch (const std::system_error& error) {
    // The system refused to start a counting thread.
    std::cout << '\n' << program::unstartableThreadsMessage(threads, error.what()) << std::endl;
    return kExitUsageOrOutput;
  }

  const double elapsed = std::difftime(std::time(nullptr), start);
  const std::string& timeFileName = names.time;
  std::ofstream timeFile(timeFileName);
  if (timeFile) outputs.add(timeFileName);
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
  outputs.keep();
  return network->loadReportedError() ? kExitPartialInput : 0;
}
