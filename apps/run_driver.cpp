/*
 * Turns a command line into RunArguments, then counts a loaded network and writes the result
 * files. parseRunArguments must come first: it fills the arguments and sets the global
 * ONLY_CAUSAL_EVENTS, which runCount reads when it names its outputs. The caller loads the network
 * between the two, with loaderMessages and reportLoad for the console lines. In runCount each
 * output is recorded for removal, and only a run that passes the last check keeps its files.
 */
#include "apps/run_driver.h"

#include <unistd.h>

#include <fstream>
#include <iostream>
#include <new>
#include <system_error>
#include <utility>

#include "api/evtmotif.h"
#include "apps/program_support.h"
#include "network/text_parsing.h"

namespace {

// This text follows a wrong parameter count or a misplaced option, the next one follows a request
// for help; they differ only in the spacing before "-h help".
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

// Serves runCount, whose lines go to standard output; unableToOpen serves the parser and so writes
// to the stream its caller chose.
int unableToWrite(const std::string& fileName) {
  std::cout << "ERROR: Unable to write file '" << fileName << "'" << std::endl;
  return kExitUsageOrOutput;
}

int unableToOpen(const std::string& fileName, std::ostream& console) {
  console << "ERROR: Unable to open file '" << fileName << "'" << std::endl;
  return kExitUsageOrOutput;
}

void printUsage(const char* program, const char* usage, std::ostream& console) {
  console << "USAGE: " << program << usage << '\n' << kMoreOptions;
}

// A thread count is a plain positive decimal number.
bool parseThreadCount(const std::string& text, unsigned& threads) {
  // At most six digits keep the value at or below 999999, so the sum cannot overflow. `threads` is
  // written only on success: "08" sets it to 8, while "000" is refused and leaves it as it was.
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

// An empty result means go on, which keeps it apart from status 0, the end after a request for
// help. When a status is returned, `arguments` may be filled only in part.
std::optional<int> parseRunArguments(int argc, char* argv[], RunArguments& arguments, std::ostream& console,
                                     bool parserDiagnostics) {
  if (program::onlyArgumentAsksForHelp(argc, argv)) {
    printUsage(argv[0], kUsageAfterHelp, console);
    return 0;
  }
  if (argc - 1 < 5) {
    console << "ERROR: Incorrect number of input parameters\n";
    printUsage(argv[0], kUsageAfterWrongCount, console);
    return kExitUsageOrOutput;
  }
  // An option written first would be taken for the input file or a limit.
  for (int i = 1; i <= 5; ++i) {
    if (program::isOneOf(argv[i], {"-d", "-v", "-g", "-t", "-p", "-h", "-q", "--help"})) {
      console << "ERROR: options come after the five positional arguments\n";
      printUsage(argv[0], kUsageAfterWrongCount, console);
      return kExitUsageOrOutput;
    }
  }
  // The positionals are copied before getopt runs, because GNU getopt may reorder argv while it
  // looks for options.
  arguments.input = argv[1];
  arguments.kText = argv[2];
  arguments.nText = argv[3];
  arguments.deltaText = argv[4];
  arguments.outputBase = argv[5];

  std::string threadsText;
  // opterr is getopt's own global switch for its messages, so it has to be set before the first
  // call.
  opterr = parserDiagnostics ? 1 : 0;
  int option = 0;
  while ((option = getopt(argc, argv, "d:v:g:thp:q")) != -1) {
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
      case 'q':
        arguments.quiet = true;
        break;
      case 'h':
        printUsage(argv[0], kUsageAfterHelp, console);
        return 0;
      default:  // getopt has printed its diagnostic
        return kExitUsageOrOutput;
    }
  }
  if (arguments.delimiter.empty()) {
    console << "ERROR: the delimiter must not be empty\n";
    return kExitUsageOrOutput;
  }
  // The default goes in first and a valid -p replaces it.
  arguments.threads = evtmotif::availableCpuCount();
  if (!threadsText.empty()) {
    if (!parseThreadCount(threadsText, arguments.threads)) {
      console << "ERROR: the number of threads must be a positive integer\n";
      return kExitUsageOrOutput;
    }
  }
  for (const auto& [name, value] :
       {std::pair{"k_max", &arguments.kText}, {"n_max", &arguments.nText}, {"delta_t", &arguments.deltaText}}) {
    // One digit anywhere is enough here: "abc" ends the run, while "12abc" goes on to the number
    // parsing in runCount.
    if (!program::holdsDigit(*value)) {
      console << "ERROR: " << name << " must be an integer" << std::endl;
      return kExitUsageOrOutput;
    }
  }
  // Both lists are read only after counting; a wrong name must not cost the count.
  if (arguments.vectorWanted && !text::isReadableFile(arguments.graphletListFile)) {
    return unableToOpen(arguments.graphletListFile, console);
  }
  if (arguments.useOrbitList != 0 && !text::isReadableFile(arguments.orbitListFile)) {
    return unableToOpen(arguments.orbitListFile, console);
  }
  return std::nullopt;
}

evtmotif::MessageSink loaderMessages(const RunArguments& arguments, std::size_t* selfLoops) {
  return arguments.quiet ? evtmotif::withoutSelfLoopNotices(evtmotif::standardOutputSink(), selfLoops)
                         : evtmotif::standardOutputSink();
}

void reportLoad(std::size_t selfLoops, const std::string& formatErrorDetail, std::size_t firstOutOfOrderLine) {
  if (selfLoops > 0) std::cout << evtmotif::selfLoopSummary(selfLoops);
  if (!formatErrorDetail.empty()) std::cerr << formatErrorDetail << std::endl;
  if (firstOutOfOrderLine > 0) {
    std::cerr << "warning: the input is not in time order at line " << firstOutOfOrderLine
              << "; successors are searched in file order, see README" << std::endl;
  }
}

// `partialInput` does not change what is counted or written, only the final status. Every return
// before keep() removes the files recorded so far.
int runCount(const RunArguments& arguments, TemporalNetwork& network, bool partialInput, std::time_t start,
             const CountFunction& countFunction) {
  const int32_t k_max = text::parseInt(arguments.kText);
  const int32_t n_max = text::parseInt(arguments.nText);
  const int64_t delta_t = text::parseLongLong(arguments.deltaText);
  const evtmotif::OutputNames names =
      evtmotif::outputNames(arguments.outputBase, k_max, n_max, delta_t, ONLY_CAUSAL_EVENTS);

  // Declared before the streams, so that they are closed before a failed run removes the files.
  program::OutputFiles outputs;
  const std::string& countsFileName = names.counts;
  // Opening empties an existing file, so the name is recorded only after the open succeeded. If
  // the gdv file then cannot be opened, the counts file is removed and the file that refused to
  // open is left alone.
  std::ofstream countsFile(countsFileName);
  if (!countsFile) return unableToWrite(countsFileName);
  outputs.add(countsFileName);
  const std::string& gdvFileName = names.gdv;
  std::ofstream gdvFile(gdvFileName);
  if (!gdvFile) return unableToWrite(gdvFileName);
  outputs.add(gdvFileName);

  try {
    if (!graphletCount(&network, n_max, k_max, delta_t, &countsFile, &gdvFile, arguments.useOrbitList,
                       arguments.orbitListFile, arguments.threads, !arguments.quiet, countFunction)) {
      return kExitUsageOrOutput;
    }
    // A failed write during the count, on a full disk for instance, shows in the stream state, so
    // it is caught before the vector file is made.
    if (!countsFile) return unableToWrite(countsFileName);
    if (!gdvFile) return unableToWrite(gdvFileName);

    if (arguments.vectorWanted) {
      const std::string& vectorFileName = names.graphletVector;
      // generate_vector_file gets a name, not a stream, so the file is recorded before the call;
      // one left half written is then removed as well.
      outputs.addBeforeOpening(vectorFileName);
      if (!evtmotif::generate_vector_file(arguments.graphletListFile, vectorFileName, countsFileName)) {
        return unableToWrite(vectorFileName);
      }
    }
  } catch (const std::bad_alloc&) {
    // The opened files are removed on the return below, which is what makes "no counts were
    // written" hold.
    std::cout << "\nERROR: not enough memory to count graphlets with k_max=" << k_max << ", n_max=" << n_max
              << " and delta_t=" << delta_t << "; smaller limits need less; no counts were written" << std::endl;
    return kExitUsageOrOutput;
  } catch (const std::system_error& error) {
    // The system refused to start a counting thread.
    std::cout << "\nERROR: unable to start " << arguments.threads << " counting threads (" << error.what()
              << "); use a smaller -p; no counts were written" << std::endl;
    return kExitUsageOrOutput;
  }

  // The clock counts whole seconds, so a run that starts and ends within the same second reports
  // 0.
  const double elapsed = std::difftime(std::time(nullptr), start);
  const std::string& timeFileName = names.time;
  std::ofstream timeFile(timeFileName);
  if (timeFile) outputs.add(timeFileName);
  timeFile << "Running Time(sec): " << elapsed << '\n';
  timeFile.close();
  // One test covers opening, writing and closing: a stream that failed to open ignores the write
  // and stays failed.
  if (!timeFile) return unableToWrite(timeFileName);
  std::cout << "Total running time: " << elapsed << " seconds" << std::endl;

  // With an orbit list the counting driver has already written and closed the gdv file.
  if (gdvFile.is_open()) {
    gdvFile.close();
    if (!gdvFile) return unableToWrite(gdvFileName);
  }
  // Buffered text may reach the disk only at close, so an error can first appear here, after the
  // earlier check passed.
  countsFile.close();
  if (!countsFile) return unableToWrite(countsFileName);
  // Nothing after this point can fail, so a late close error still removes the whole set. Partial
  // input keeps its files too and differs only in the status.
  outputs.keep();
  return partialInput ? kExitPartialInput : 0;
}
