/*
 * Takes a counting run from its command line to its result files. parseRunArguments fills a
 * RunArguments and checks it; an empty return means go on, and a value is the exit status to end
 * with. runCount then opens the outputs, counts, and passes the files to finishRun. It parses the
 * limits from their texts without checking them, so it needs arguments that parseRunArguments has
 * accepted. The causal setting travels outside RunArguments, in ONLY_CAUSAL_EVENTS.
 */
#include "run/count_run.h"

#include <unistd.h>

#include <fstream>
#include <iostream>
#include <new>
#include <system_error>

#include "api/evtmotif.h"
#include "network/text_parsing.h"
#include "run/arguments.h"
#include "run/limits.h"
#include "run/messages.h"
#include "run/result_files.h"
#include "run/run_files.h"

namespace run {

namespace {

constexpr const char* kUsageAfterWrongCount =
    "<input_file[s]> <k_max> <n_max> <delta_t> <output base filename> -d delimiter [tab by "
    "default] -v <file with temporal graphlet list> -g <file with temporal orbit list> -t <count "
    "only causal type> -h help";
constexpr const char* kUsageAfterHelp =
    "<input_file[s]> <k_max> <n_max> <delta_t> <output base filename> -d delimiter [tab by "
    "default] -v <file with temporal graphlet list> -g <file with temporal orbit list> -t <count "
    "only causal type>  -h help";
// Printed after both usage texts, so an option described here shows up for -h as well as after a
// mistake.
constexpr const char* kMoreOptions =
    "  -p <number of threads> [every CPU this process may use by default; 1 to 999999]\n"
    "  -q quiet: no progress lines, one line for all self loops\n"
    "  -w <width> also write the counts by the time of each graphlet's first event, in bins this wide\n"
    "  -e <fraction> estimate the counts from a random sample of about this share of the work (0 to 1),\n"
    "     with standard errors and 95 % intervals, instead of counting them exactly\n"
    "  -s <seed> random seed of the sample of -e (default 1); the same seed gives the same estimates\n"
    "  -D directed: each event goes from its first node to its second; directed codes, files named _dD...\n";

void printUsage(const char* program, const char* usage, std::ostream& console) {
  console << "USAGE: " << program << usage << '\n' << kMoreOptions;
}

}  // namespace

std::optional<int> parseRunArguments(int argc, char* argv[], RunArguments& arguments, std::ostream& console,
                                     bool parserDiagnostics) {
  if (onlyArgumentAsksForHelp(argc, argv)) {
    printUsage(argv[0], kUsageAfterHelp, console);
    return 0;
  }
  // Has to come before the checks below, which read argv[1] to argv[5].
  if (argc - 1 < 5) {
    console << errorLine(kIncorrectParameterCount) << '\n';
    printUsage(argv[0], kUsageAfterWrongCount, console);
    return kExitUsageOrOutput;
  }
  // An option written first would be taken for the input file or a limit.
  if (optionAmongPositionals(argv, {"-d", "-v", "-g", "-t", "-p", "-h", "-q", "-w", "-e", "-s", "-D", "--help"},
                             console)) {
    printUsage(argv[0], kUsageAfterWrongCount, console);
    return kExitUsageOrOutput;
  }
  // The option parser would read "-5" as an option.
  if (negativeLimitAmong(argv)) {
    // Called for what it writes to the console; its result is not needed, since the run ends here
    // either way.
    limitsAreValid(argv[2], argv[3], argv[4], console);
    return kExitUsageOrOutput;
  }
  // Taken before getopt runs, because getopt may reorder argv while it looks for options.
  arguments.input = argv[1];
  arguments.kText = argv[2];
  arguments.nText = argv[3];
  arguments.deltaText = argv[4];
  arguments.outputBase = argv[5];

  std::string threadsText;
  opterr = parserDiagnostics ? 1 : 0;
  int option = 0;
  // The optionals keep an option that was not given apart from one given an empty text: -e ""
  // reaches its check and is refused.
  std::optional<std::string> widthText;
  std::optional<std::string> fractionText;
  std::optional<std::string> seedText;
  // A letter followed by a colon takes a value; t, h, q and D stand alone. A new option needs its
  // letter here, a case below, an entry in the list given to optionAmongPositionals and a line in
  // the usage text.
  while ((option = getopt(argc, argv, "d:v:g:thp:qw:e:s:D")) != -1) {
    switch (option) {
      case 'd':
        arguments.delimiter = delimiterFromOption(optarg);
        break;
      case 'v':
        arguments.graphletListFile = optarg;
        arguments.vectorWanted = true;
        break;
      case 'g':
        arguments.orbitListFile = optarg;
        arguments.useOrbitList = 1;
        break;
      case 't':
        // Not stored in arguments: runCount reads the same name when it forms the file names.
        ONLY_CAUSAL_EVENTS = true;
        break;
      case 'p':
        threadsText = optarg;
        break;
      case 'q':
        arguments.quiet = true;
        break;
      case 'w':
        widthText = optarg;
        break;
      case 'e':
        fractionText = optarg;
        break;
      case 's':
        seedText = optarg;
        break;
      case 'D':
        arguments.directed = true;
        break;
      case 'h':
        // Values are checked only after the loop, so help wins over an earlier bad value: "-p 0
        // -h" prints the usage and returns 0.
        printUsage(argv[0], kUsageAfterHelp, console);
        return 0;
      default:  // getopt has printed its diagnostic
        return kExitUsageOrOutput;
    }
  }
  // The option parser has moved every word that is not an option to the end:
  // the five positional arguments and what follows them.
  if (argc - optind > 5) {
    // With one word too many, argc - optind is 6 and argv[optind + 5] is that sixth word.
    console << strayArgument(argv[optind + 5]) << '\n';
    printUsage(argv[0], kUsageAfterWrongCount, console);
    return kExitUsageOrOutput;
  }
  // From here on all options are known, so their order on the command line does not matter to the
  // checks: -s may come before -e.
  if (arguments.delimiter.empty()) return refuse(kEmptyDelimiter, console);
  if (widthText) {
    // A binWidth of 0 stands for no bins in the tests further on, so a given width has to be at
    // least 1.
    if (!readsAsInteger(*widthText) || text::parseLongLong(*widthText) < 1) return refuse(kBadBinWidth, console);
    arguments.binWidth = text::parseLongLong(*widthText);
  }
  if (fractionText) {
    arguments.estimateFraction = parseEstimateFraction(*fractionText);
    if (!arguments.estimateFraction) return refuse(kBadEstimateFraction, console);
    if (arguments.useOrbitList != 0) return refuse(kEstimateWithOrbits, console);
    if (arguments.vectorWanted) return refuse(kEstimateWithVector, console);
    // Relies on the -w block above having set binWidth already.
    if (arguments.binWidth > 0) return refuse(kEstimateWithBins, console);
  }
  if (seedText) {
    if (!fractionText) return refuse(kSeedWithoutEstimate, console);
    // Nineteen digits fit in 64 bits without overflow, and 0 is accepted as a seed.
    const std::optional<uint64_t> seed = parseDecimal(*seedText, 19, 0);
    if (!seed) return refuse(kBadSeed, console);
    arguments.seed = *seed;
  }
  arguments.threads = evtmotif::availableCpuCount();
  if (!threadsText.empty()) {
    const std::optional<unsigned> threads = parseThreadCount(threadsText);
    if (!threads) return refuse(kBadThreadCount, console);
    arguments.threads = *threads;
  }
  if (!limitsAreValid(arguments.kText, arguments.nText, arguments.deltaText, console)) {
    return kExitUsageOrOutput;
  }
  // Both lists are read only after counting; a wrong name must not cost the count.
  if (arguments.vectorWanted && !text::isReadableFile(arguments.graphletListFile)) {
    return fail(unableToOpen(arguments.graphletListFile), console);
  }
  if (arguments.useOrbitList != 0 && !text::isReadableFile(arguments.orbitListFile)) {
    return fail(unableToOpen(arguments.orbitListFile), console);
  }
  return std::nullopt;
}

int runCount(const RunArguments& arguments, TemporalNetwork& network, bool partialInput, std::time_t start,
             const CountFunction& countFunction) {
  const int32_t k_max = text::parseInt(arguments.kText);
  const int32_t n_max = text::parseInt(arguments.nText);
  const int64_t delta_t = text::parseLongLong(arguments.deltaText);
  const evtmotif::OutputNames names =
      evtmotif::outputNames(arguments.outputBase, k_max, n_max, delta_t, ONLY_CAUSAL_EVENTS, network.directed);

  // The counts, gdv and timeline files are opened before the count, so a name that cannot be
  // written ends the run before any time is spent on counting.
  ResultFiles outputs;
  std::ofstream* countsFile = outputs.open(names.counts);
  if (countsFile == nullptr) return fail(unableToWrite(names.counts));
  std::ofstream* gdvFile = outputs.open(names.gdv);
  if (gdvFile == nullptr) return fail(unableToWrite(names.gdv));
  std::ofstream* timelineFile = nullptr;
  std::vector<evtmotif::TimelineCount> timeline;
  // A copy, so that -w can put its own function in its place. The caller's function may be empty,
  // which is why the lambda below tests it.
  CountFunction count = countFunction;
  if (arguments.binWidth > 0) {
    const std::string timelineName =
        evtmotif::timelineFileName(arguments.outputBase, k_max, n_max, delta_t, ONLY_CAUSAL_EVENTS, arguments.binWidth,
                                   network.directed);
    timelineFile = outputs.open(timelineName);
    if (timelineFile == nullptr) return fail(unableToWrite(timelineName));
    // The count by bins gives the whole count's tables as well; the timeline is kept for its file.
    count = [&](const evtmotif::CountOptions& options, std::optional<std::time_t> progressStart) {
      // The options arrive as const and without the width, so it is set on a copy. The lambda uses
      // locals of runCount by reference and must not be kept after runCount returns.
      evtmotif::CountOptions binned = options;
      binned.binWidth = arguments.binWidth;
      evtmotif::CountResult result;
      // There are three ways to count: the caller's own function, a count that reports progress,
      // or a quiet one when no start time is given.
      if (countFunction) {
        result = countFunction(binned, progressStart);
      } else if (progressStart) {
        ProgressLine progress(network.events, *progressStart);
        result = evtmotif::count(network, binned, [&](std::size_t first, std::size_t end) {
          progress.report(first, end);
          return true;
        });
      } else {
        result = evtmotif::count(network, binned);
      }
      // The result goes back without its timeline, which waits in runCount until the other files
      // have been dealt with.
      timeline = std::move(result.timeline);
      return result;
    };
  }

  try {
    // graphletCount takes n_max before k_max, the reverse of outputNames. Both are int32_t, so a
    // mix-up would compile without an error.
    if (!graphletCount(&network, n_max, k_max, delta_t, countsFile, gdvFile, arguments.useOrbitList,
                       arguments.orbitListFile, arguments.threads, !arguments.quiet, count)) {
      return kExitUsageOrOutput;
    }
    // A stream stays in its failed state, so one test here catches an error met at any point of
    // the count.
    if (!*countsFile) return fail(unableToWrite(names.counts));
    if (!*gdvFile) return fail(unableToWrite(names.gdv));

    if (arguments.vectorWanted) {
      // The vector step reads the counts back from the file just written.
      countsFile->flush();
      std::cout << kVectorFormLine << std::endl;
      // Only a name is reserved, because writeVectorFile is given file names instead of open
      // streams. It reads the counts under their temporary name, which that file still has at this
      // point.
      const std::optional<std::string> vectorFile = outputs.reserve(names.graphletVector);
      if (!vectorFile ||
          !writeVectorFile(arguments.graphletListFile, *vectorFile, outputs.temporaryName(names.counts))) {
        return fail(unableToWrite(names.graphletVector));
      }
    }
  } catch (const std::bad_alloc&) {
    // Returning here skips finishRun, as every failure in this function does.
    std::cout << '\n' << countOutOfMemory(k_max, n_max, delta_t, "smaller limits") << std::endl;
    return kExitUsageOrOutput;
  } catch (const std::system_error& error) {
    // The system refused to start a counting thread.
    std::cout << '\n' << unstartableCountThreads(arguments.threads, error.what()) << std::endl;
    return kExitUsageOrOutput;
  }

  // Reached only when the count and the vector step went through. Without -w the pointer is still
  // null and no timeline is written.
  if (timelineFile != nullptr) writeTimelineFile(timeline, *timelineFile);
  return finishRun(outputs, names.time, start, partialInput);
}

}  // namespace run
