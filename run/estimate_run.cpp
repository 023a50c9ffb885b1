/*
 * Turns an estimate into console text and result files, along two paths. runEstimate makes the
 * estimate itself and reports to the console, while writeEstimateFiles takes a finished result,
 * prints nothing and hands errors back as text. Both write through a local ResultFiles, so a
 * return before the commit drops the temporary files and leaves earlier results under the final
 * names untouched.
 */
#include "run/estimate_run.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <new>
#include <system_error>

#include "network/text_parsing.h"
#include "run/arguments.h"
#include "run/messages.h"
#include "run/result_files.h"
#include "run/run_files.h"

namespace run {

std::string estimateSummary(const evtmotif::EstimateResult& result) {
  char line[512];
  std::snprintf(line, sizeof line,
                "Sample: fraction %g of the work, seed %llu; graphlets counted from %llu of %llu roots\n"
                "Estimated graphlets in all: %.6f, relative standard error %.3g %%\n",
                result.fraction, static_cast<unsigned long long>(result.seed),
                static_cast<unsigned long long>(result.rootsCounted), static_cast<unsigned long long>(result.roots),
                result.totalEstimate, 100 * result.totalRelativeSe);
  std::string summary = line;
  // When every block was counted there is nothing left to sampling, so few sampled blocks are no
  // reason to warn. With 200 blocks, 50 counted and 12 of those sampled, the warning appears; with
  // 30 sampled it does not, as the bound is exclusive.
  if (result.blocksCounted < result.blocks && result.sampledBlocksCounted < kFewSampledBlocks) {
    summary += "warning: the error rests on only " + std::to_string(result.sampledBlocksCounted) +
               (result.sampledBlocksCounted == 1 ? " sampled block" : " sampled blocks") +
               " of roots, so the standard errors are themselves uncertain; a larger fraction gives sounder ones\n";
  }
  return summary;
}

std::optional<std::vector<std::string>> writeEstimateFiles(const std::string& base,
                                                           const evtmotif::CountOptions& options,
                                                           const evtmotif::EstimateResult& result, double seconds,
                                                           bool directed, std::string* error) {
  const std::vector<std::string> names = {
      evtmotif::estimatesFileName(base, options.k_max, options.n_max, options.delta_t, options.causal, directed),
      evtmotif::outputNames(base, options.k_max, options.n_max, options.delta_t, options.causal, directed).time};
  ResultFiles outputs;
  std::vector<std::ofstream*> streams;
  // streams keeps the order of names, which the writes by index below rely on: 0 is the estimates
  // file, 1 the time file.
  for (const std::string& name : names) {
    streams.push_back(outputs.open(name));
    if (streams.back() == nullptr) {
      *error = unableToWrite(name);
      return std::nullopt;
    }
  }
  writeEstimatesFile(result, *streams[0]);
  writeTimeFile(*streams[1], seconds);
  std::string failed;
  // commit closes both streams before it renames anything, so a write that failed earlier, on a
  // full disk for instance, shows up here.
  if (!outputs.commit(&failed)) {
    *error = unableToWrite(failed);
    return std::nullopt;
  }
  return names;
}

// Needs arguments.estimateFraction to be set, since it is dereferenced without a test, and the
// three limit texts to have been checked already.
int runEstimate(const RunArguments& arguments, const TemporalNetwork& network, bool partialInput, std::time_t start) {
  const int32_t k_max = text::parseInt(arguments.kText);
  const int32_t n_max = text::parseInt(arguments.nText);
  const int64_t delta_t = text::parseLongLong(arguments.deltaText);
  const evtmotif::OutputNames names =
      evtmotif::outputNames(arguments.outputBase, k_max, n_max, delta_t, ONLY_CAUSAL_EVENTS, network.directed);
  const std::string estimatesName = evtmotif::estimatesFileName(arguments.outputBase, k_max, n_max, delta_t,
                                                                ONLY_CAUSAL_EVENTS, network.directed);

  // Opened before the estimate is made, so that an output that cannot be written ends the run
  // before the long work.
  ResultFiles outputs;
  std::ofstream* estimatesFile = outputs.open(estimatesName);
  if (estimatesFile == nullptr) return fail(unableToWrite(estimatesName));

  std::cout << "Estimating graphlets with k=" << k_max << " and n=" << n_max;
  if (ONLY_CAUSAL_EVENTS) std::cout << " (counting only 'causal' graphlets)";
  std::cout << " from a sample of " << *arguments.estimateFraction << " of the work..." << std::endl;
  const std::time_t wallStart = std::time(nullptr);
  const evtmotif::CountOptions options{
      .k_max = k_max, .n_max = n_max, .delta_t = delta_t, .causal = ONLY_CAUSAL_EVENTS, .threads = arguments.threads};
  evtmotif::EstimateResult result;
  // Returning from either handler destroys outputs, which removes the temporary estimates file.
  try {
    result = evtmotif::estimate(network, options, *arguments.estimateFraction, arguments.seed);
  } catch (const std::bad_alloc&) {
    std::cout << countOutOfMemory(k_max, n_max, delta_t, "smaller limits") << std::endl;
    return kExitUsageOrOutput;
  } catch (const std::system_error& error) {
    std::cout << unstartableCountThreads(arguments.threads, error.what()) << std::endl;
    return kExitUsageOrOutput;
  }
  if (result.status != evtmotif::CountStatus::kComplete) return fail(countFailure(result.status));
  std::cout << "Finished estimating, CPU time: " << result.figures.cpuSeconds
            << " seconds; wall time:" << std::difftime(std::time(nullptr), wallStart) << " seconds\n";
  std::cout << estimateSummary(result);
  std::cout << "Generating output..." << std::endl;
  writeEstimatesFile(result, *estimatesFile);
  // outputs is still uncommitted here. The time file gets the program's start, whereas the wall
  // time printed above runs from wallStart and covers the estimate alone.
  return finishRun(outputs, names.time, start, partialInput);
}

}  // namespace run
