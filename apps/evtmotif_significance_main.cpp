// evtmotif_significance: counts the temporal graphlets of a network and of
// randomized reference networks drawn from it, and writes how far each code's
// count lies from the reference distribution.

#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/heap_growth.h"
#include "run/arguments.h"
#include "run/limits.h"
#include "run/exit_status.h"
#include "run/messages.h"
#include "run/result_files.h"
#include "run/significance_run.h"

namespace {

// Starts with a space because usage() prints it directly after the program's name. The defaults
// stated here are written separately from the ones set in main, so a change to one needs the same
// change to the other.
constexpr const char* kUsage =
    " <input_file[s]> <k_max> <n_max> <delta_t> <output base filename> [options]\n"
    "  -r <randomizations>   number of randomized networks (default 100)\n"
    "  -m <model>            times | links | both (default times)\n"
    "  -s <seed>             random seed (default 1); the same seed gives the same files\n"
    "  -d <delimiter>        field delimiter of the input lines [tab by default]\n"
    "  -t                    count only causal graphlets\n"
    "  -p <threads>          number of threads, 1 to 999999 [all cores by default]\n"
    "  -q                    quiet: no progress lines, one line for all self loops\n"
    "  -D                    directed: each event goes from its first node to its second; directed codes\n"
    "  -h, --help            print this help\n";

// Hands back the status it was given, so that a caller can print the text and leave main in one
// statement, with kExitClean for help and an error status otherwise.
int usage(const char* program, int status) {
  std::cout << "USAGE: " << program << kUsage;
  return status;
}

}  // namespace

int main(int argc, char* argv[]) {
  run::ignoreBrokenPipe();
  evtmotif::growHeapsInLargeSteps();
  run::removeResultsOnSignals(argv[0]);
  // Taken before the arguments are parsed and passed on to runSignificance, so a duration measured
  // from it covers the whole program.
  const std::time_t start = std::time(nullptr);
  if (run::onlyArgumentAsksForHelp(argc, argv)) return usage(argv[0], run::kExitClean);
  if (run::onlyArgumentAsksForVersion(argc, argv)) return run::printVersion("evtmotif_significance");
  // argc also counts the program's name. The checks and assignments below read argv[1] to argv[5]
  // and rely on this test.
  if (argc - 1 < 5) {
    std::cout << run::errorLine(run::kIncorrectParameterCount) << '\n';
    return usage(argv[0], run::kExitUsageOrOutput);
  }
  // An option written first would be taken for the input file or a limit.
  if (run::optionAmongPositionals(argv, {"-r", "-m", "-s", "-d", "-t", "-p", "-q", "-D", "-h", "--help"})) {
    return usage(argv[0], run::kExitUsageOrOutput);
  }
  // The option parser would read "-5" as an option.
  if (run::negativeLimitAmong(argv)) {
    // Called for the message it prints; the result is ignored because this branch ends in an error
    // either way.
    run::limitsAreValid(argv[2], argv[3], argv[4]);
    return run::kExitUsageOrOutput;
  }
  // The positional arguments are taken by index before getopt runs, since getopt may reorder argv.
  run::SignificanceArguments arguments;
  arguments.input = argv[1];
  arguments.kText = argv[2];
  arguments.nText = argv[3];
  arguments.deltaText = argv[4];
  arguments.outputBase = argv[5];

  // Defaults are kept as text so that they pass through the same parsing and checks as values from
  // the command line. An empty threadsText leaves arguments.threads at its initial value.
  std::string randomizationsText = "100";
  std::string modelText = "times";
  std::string seedText = "1";
  std::string threadsText;
  int option = 0;
  // Values are only stored here and are checked after the loop, so when an option is repeated just
  // its last value has to be valid.
  while ((option = getopt(argc, argv, "r:m:s:d:tp:qDh")) != -1) {
    switch (option) {
      case 'r': randomizationsText = optarg; break;
      case 'm': modelText = optarg; break;
      case 's': seedText = optarg; break;
      case 'd': arguments.delimiter = run::delimiterFromOption(optarg); break;
      case 't': arguments.causal = true; break;
      case 'p': threadsText = optarg; break;
      case 'q': arguments.quiet = true; break;
      case 'D': arguments.directed = true; break;
      case 'h': return usage(argv[0], run::kExitClean);
      default:  // getopt has printed its diagnostic
        return run::kExitUsageOrOutput;
    }
  }
  // The option parser has moved every word that is not an option to the end:
  // the five positional arguments and what follows them.
  if (argc - optind > 5) {
    std::cout << run::strayArgument(argv[optind + 5]) << '\n';
    return usage(argv[0], run::kExitUsageOrOutput);
  }
  if (arguments.delimiter.empty()) return run::refuse(run::kEmptyDelimiter);
  const std::optional<uint64_t> randomizations = run::parseDecimal(randomizationsText, 9, 1);
  if (!randomizations) return run::refuse(run::kBadRandomizations);
  // Nine digits give at most 999999999, which fits in 32 bits.
  arguments.randomizations = static_cast<uint32_t>(*randomizations);
  // Yields a list because one -m text can stand for more than one model, as "both" does.
  const std::optional<std::vector<evtmotif::ReferenceModel>> models = evtmotif::parseModels(modelText);
  if (!models) return run::refuse(run::kBadModel);
  arguments.models = *models;
  // 18446744073709551615 has 20 digits; 19 always fit.
  const std::optional<uint64_t> seed = run::parseDecimal(seedText, 19, 0);
  // Zero is a valid seed, unlike a zero number of randomizations. Any text of 20 digits is
  // refused, even one that would fit in 64 bits.
  if (!seed) return run::refuse(run::kBadSeed);
  arguments.seed = *seed;
  if (!threadsText.empty()) {
    const std::optional<unsigned> threads = run::parseThreadCount(threadsText);
    if (!threads) return run::refuse(run::kBadThreadCount);
    arguments.threads = *threads;
  }
  // Returns without a message of its own, as limitsAreValid reports what is wrong.
  if (!run::limitsAreValid(arguments.kText, arguments.nText, arguments.deltaText)) return run::kExitUsageOrOutput;
  return run::runSignificance(arguments, start);
}
