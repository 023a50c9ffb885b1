// evtmotif: counts the temporal graphlets of a network and writes the counts,
// the node graphlet degree vectors and, on request, a graphlet vector file.

#include <unistd.h>

#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <utility>

#include "api/evtmotif.h"
#include "apps/program_support.h"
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
constexpr const char* kMoreOptions =
    "  -p <number of threads> [every CPU this process may use by default]\n"
    "  -q quiet: no progress lines, one line for all self loops\n";

// Exit statuses: 0 a clean run, 1 a usage, output or resource error, 2 a run
// on input that loaded only in part.
constexpr int kExitUsageOrOutput = 1;
constexpr int kExitPartialInput = 2;

int unableToWrite(const std::string& fileName) {
  std::cout << "ERROR: Unable to write file '" << fileName << "'" << std::endl;
  return kExitUsageOrOutput;
}

int unableToOpen(const std::string& fileName) {
  std::cout << "ERROR: Unable to open file '" << fileName << "'" << std::endl;
  return kExitUsageOrOutput;
}

void printUsage(const char* program, const char* usage) {
  std::cout << "USAGE: " << program << usage << '\n' << kMoreOptions;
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
  for (int i = 1; i <= 5; ++i) {
    if (program::isOneOf(argv[i], {"-d", "-v", "-g", "-t", "-p", "-h", "-q", "--help"})) {
      std::cout << "ERROR: options come after the five positional arguments\n";
      printUsage(argv[0], kUsageAfterWrongCount);
      return kExitUsageOrOutput;
    }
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
  for (const auto& [name, value] : {std::pair{"k_max", &kText}, {"n_max", &nText}, {"delta_t", &deltaText}}) {
    if (!program::holdsDigit(*value)) {
      std::cout << "ERROR: " << name << " must be an integer" << std::endl;
      return kExitUsageOrOutput;
    }
  }
  // Both lists are read only after counting; a wrong name must not cost the count.
  if (vectorWanted && !text::isReadableFile(graphletListFile)) return unableToOpen(graphletListFile);
  if (useOrbitList != 0 && !text::isReadableFile(orbitListFile)) return unableToOpen(orbitListFile);
  const int32_t k_max = text::parseInt(kText);
  const int32_t n_max = text::parseInt(nText);
  const int64_t delta_t = text::parseLongLong(deltaText);

  std::size_t selfLoops = 0;
  const evtmotif::MessageSink messages =
      quiet ? evtmotif::withoutSelfLoopNotices(evtmotif::standardOutputSink(), &selfLoops)
            : evtmotif::standardOutputSink();
  std::unique_ptr<TemporalNetwork> network;
  try {
    network = evtmotif::load(inputArgument, {.delimiter = delimiter, .directed = false}, messages);
  } catch (const std::bad_alloc&) {
    std::cout << "\nERROR: not enough memory to load '" << inputArgument << "'" << std::endl;
    return kExitUsageOrOutput;
  }
  if (selfLoops > 0) std::cout << evtmotif::selfLoopSummary(selfLoops);
  if (!network->formatErrorDetail().empty()) std::cerr << network->formatErrorDetail() << std::endl;
  if (network->firstOutOfOrderLine() > 0) {
    std::cerr << "warning: the input is not in time order at line " << network->firstOutOfOrderLine()
              << "; successors are searched in file order, see README" << std::endl;
  }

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
    std::cout << "\nERROR: not enough memory to count graphlets with k_max=" << k_max << ", n_max=" << n_max
              << " and delta_t=" << delta_t << "; smaller limits need less; no counts were written" << std::endl;
    return kExitUsageOrOutput;
  } catch (const std::system_error& error) {
    // The system refused to start a counting thread.
    std::cout << "\nERROR: unable to start " << threads << " counting threads (" << error.what()
              << "); use a smaller -p; no counts were written" << std::endl;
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
