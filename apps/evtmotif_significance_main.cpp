// evtmotif_significance: counts the temporal graphlets of a network and of
// randomized reference networks drawn from it, and writes how far each code's
// count lies from the reference distribution.

#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "api/evtmotif.h"
#include "apps/program_loading.h"
#include "apps/program_support.h"
#include "network/text_parsing.h"
#include "significance/significance.h"

namespace {

using program::kExitPartialInput;
using program::kExitUsageOrOutput;
using program::parseDecimal;
using program::refuse;
using program::unableToWrite;

constexpr const char* kUsage =
    " <input_file[s]> <k_max> <n_max> <delta_t> <output base filename> [options]\n"
    "  -r <randomizations>   number of randomized networks (default 100)\n"
    "  -m <model>            times | links | both (default times)\n"
    "  -s <seed>             random seed (default 1); the same seed gives the same files\n"
    "  -d <delimiter>        field delimiter of the input lines [tab by default]\n"
    "  -t                    count only causal graphlets\n"
    "  -p <threads>          number of threads [all cores by default]\n"
    "  -q                    quiet: no progress lines, one line for all self loops\n"
    "  -h, --help            print this help\n";

struct SignificanceFile {
  std::string name;
  std::ofstream stream;
};

std::string countingLine(int32_t k_max, int32_t n_max, bool causal, uint32_t randomizations,
                         const std::vector<evtmotif::ReferenceModel>& models) {
  std::string line = "Counting graphlets with k=" + std::to_string(k_max) + " and n=" + std::to_string(n_max);
  if (causal) line += " (counting only 'causal' graphlets)";
  line += " in the data and in " + std::to_string(randomizations) + " randomized networks";
  if (models.size() == 1) {
    line += std::string(" of the ") + evtmotif::modelName(models[0]) + " model...";
  } else {
    line += " of each of the times and links models...";
  }
  return line;
}

}  // namespace

int main(int argc, char* argv[]) {
  program::ignoreBrokenPipe();
  const std::time_t start = std::time(nullptr);
  if (program::onlyArgumentAsksForHelp(argc, argv)) {
    std::cout << "USAGE: " << argv[0] << kUsage;
    return 0;
  }
  if (argc - 1 < 5) {
    std::cout << "ERROR: Incorrect number of input parameters\n";
    std::cout << "USAGE: " << argv[0] << kUsage;
    return kExitUsageOrOutput;
  }
  // An option written first would be taken for the input file or a limit.
  if (program::optionAmongPositionals(argv, {"-r", "-m", "-s", "-d", "-t", "-p", "-q", "-h", "--help"})) {
    std::cout << "USAGE: " << argv[0] << kUsage;
    return kExitUsageOrOutput;
  }
  const std::string inputArgument = argv[1];
  const std::string kText = argv[2];
  const std::string nText = argv[3];
  const std::string deltaText = argv[4];
  const std::string outputBase = argv[5];

  std::string delimiter = "\t";
  bool causal = false;
  std::string randomizationsText = "100";
  std::string modelText = "times";
  std::string seedText = "1";
  std::string threadsText;
  bool quiet = false;
  int option = 0;
  while ((option = getopt(argc, argv, "r:m:s:d:tp:qh")) != -1) {
    switch (option) {
      case 'r': randomizationsText = optarg; break;
      case 'm': modelText = optarg; break;
      case 's': seedText = optarg; break;
      case 'd': delimiter = program::delimiterFromOption(optarg); break;
      case 't': causal = true; break;
      case 'p': threadsText = optarg; break;
      case 'q': quiet = true; break;
      case 'h':
        std::cout << "USAGE: " << argv[0] << kUsage;
        return 0;
      default:  // getopt has printed its diagnostic
        return kExitUsageOrOutput;
    }
  }
  if (delimiter.empty()) return refuse(program::kEmptyDelimiter);
  const std::optional<uint64_t> randomizations = parseDecimal(randomizationsText, 9, 1);
  if (!randomizations) return refuse("the number of randomizations must be a positive integer below 10^9");
  const std::optional<std::vector<evtmotif::ReferenceModel>> models = evtmotif::parseModels(modelText);
  if (!models) return refuse("the model must be times, links or both");
  // 18446744073709551615 has 20 digits; 19 always fit.
  const std::optional<uint64_t> seed = parseDecimal(seedText, 19, 0);
  if (!seed) return refuse("the seed must be a non-negative integer of at most 19 digits");
  unsigned threads = evtmotif::availableCpuCount();
  if (!threadsText.empty()) {
    const std::optional<unsigned> parsed = program::parseThreadCount(threadsText);
    if (!parsed) return refuse(program::kBadThreadCount);
    threads = *parsed;
  }
  if (!program::limitsHoldDigits(kText, nText, deltaText)) return kExitUsageOrOutput;

  const std::unique_ptr<TemporalNetwork> network = program::loadInput(inputArgument, delimiter, quiet);
  if (!network) return kExitUsageOrOutput;

  const int32_t k_max = text::parseInt(kText);
  const int32_t n_max = text::parseInt(nText);
  const int64_t delta_t = text::parseLongLong(deltaText);

  // Every output file is opened before counting, so a wrong path costs no counting time. Declared
  // before the streams, so that they are closed before a failed run removes the files.
  program::OutputFiles outputs;
  const std::string countsFileName = evtmotif::outputNames(outputBase, k_max, n_max, delta_t, causal).counts;
  std::ofstream countsFile(countsFileName);
  if (!countsFile) return unableToWrite(countsFileName);
  outputs.add(countsFileName);
  std::vector<SignificanceFile> significanceFiles;
  for (const std::string& name : evtmotif::significanceFileNames(outputBase, k_max, n_max, delta_t, causal, *models)) {
    SignificanceFile& file = significanceFiles.emplace_back(SignificanceFile{name, {}});
    file.stream.open(file.name);
    if (!file.stream) return unableToWrite(file.name);
    outputs.add(file.name);
  }

  std::cout << countingLine(k_max, n_max, causal, static_cast<uint32_t>(*randomizations), *models) << std::endl;
  evtmotif::SignificanceOptions options;
  options.count = {.k_max = k_max, .n_max = n_max, .delta_t = delta_t, .causal = causal, .threads = threads};
  options.randomizations = static_cast<uint32_t>(*randomizations);
  options.models = *models;
  options.seed = *seed;
  const evtmotif::RandomizationProgress showProgress = [start](std::size_t finished, std::size_t total) {
    const auto minutes = static_cast<long long>(std::difftime(std::time(nullptr), start) / 60);
    std::fprintf(stderr, "\rrandomization # %zu of %zu counted  [%lld min elapsed]", finished, total, minutes);
    std::fflush(stderr);
    return true;
  };
  try {
    const evtmotif::SignificanceResult result =
        evtmotif::significance(*network, options, quiet ? evtmotif::RandomizationProgress{} : showProgress);
    std::cout << '\n';
    if (result.status == evtmotif::CountStatus::kCountOverflow) {
      std::cout << "ERROR: a graphlet count passed 18446744073709551615, the largest count that can be "
                   "held exactly; no counts were written"
                << std::endl;
      return kExitUsageOrOutput;
    }
    if (result.status == evtmotif::CountStatus::kTooManyNodes) {
      std::cout << "ERROR: with these limits graphlets could have more than " << evtmotif::kMaxGraphletNodes
                << " nodes; use a smaller k_max or n_max" << std::endl;
      return kExitUsageOrOutput;
    }
    std::cout << "Finished counting, CPU time: " << result.figures.cpuSeconds
              << " seconds; wall time:" << result.figures.wallSeconds << " seconds\n";
    std::cout << "Generating output..." << std::endl;

    evtmotif::writeCountsFile(result.observed, countsFile);
    countsFile.close();
    if (!countsFile) return unableToWrite(countsFileName);
    for (std::size_t m = 0; m < significanceFiles.size(); ++m) {
      SignificanceFile& file = significanceFiles[m];
      evtmotif::writeSignificanceFile(result.models[m].codes, file.stream);
      file.stream.close();
      if (!file.stream) return unableToWrite(file.name);
    }
  } catch (const std::bad_alloc&) {
    // Each count that runs at once holds a randomized network and tables of its own.
    std::cout << '\n'
              << program::countOutOfMemoryMessage(k_max, n_max, delta_t, "smaller limits or a smaller -p")
              << std::endl;
    return kExitUsageOrOutput;
  } catch (const std::system_error& error) {
    // The system refused to start a counting thread.
    std::cout << '\n' << program::unstartableThreadsMessage(threads, error.what()) << std::endl;
    return kExitUsageOrOutput;
  }

  const double elapsed = std::difftime(std::time(nullptr), start);
  std::cout << "Total running time: " << elapsed << " seconds" << std::endl;
  outputs.keep();
  return network->loadReportedError() ? kExitPartialInput : 0;
}
