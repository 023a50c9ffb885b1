// Estimated counts against exact ones: how honest their error bars are, what
// they cost and how far they reach. Prints figures; loading is not timed.
//
//   estimate_bench stats <file> <k_max> <n_max> <delta_t> <fraction> <seeds>
//     the exact count once, then the estimates of seeds 1..<seeds>: per code
//     with at least --least graphlets (default 10000), whether the mean of the
//     estimates lies within 2 standard errors of the exact count, and how
//     often the 95 % intervals hold the exact count.
//   estimate_bench cost <file> <k_max> <n_max> <delta_t> <fraction> [<seeds>]
//     the time of the exact count and of the estimate (seed 1), and their
//     ratio; with seeds, the spread of the ratio over seeds 1..<seeds>.
//   estimate_bench reach <file> <k_max> <n_max> <delta_t> <fraction>
//     the estimate alone: its time, the roots counted and the total's relative se.
// Options: --threads T (default 1), --least N, --block B (roots per block),
// --exponent A (pi grows as cost^A), --cost-events L (chains of at most L
// events judge a root's cost; default k_max), --parts P (costly blocks split
// in at most P parts; 1: never), --causal, --repeat R (cost: fastest of R).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "api/evtmotif.h"
#include "bench/bench_support.h"
#include "counting/engine/graphlet_engine.h"

namespace {

struct Settings {
  std::string mode, file;
  evtmotif::CountOptions options;
  double fraction = 0.01;
  unsigned seeds = 200;
  double least = 10000;
  int repeat = 1;
  merged_state::SampleDesign design;
};

double timedSeconds(const std::function<void()>& body) {
  const struct timespec start = bench::now();
  body();
  return bench::secondsSince(start);
}

void stats(const TemporalNetwork& network, const Settings& s) {
  const evtmotif::CountResult exact = evtmotif::count(network, s.options);
  std::map<std::string, double> exactCounts;
  for (const auto& entry : exact.graphletCounts) {
    if (static_cast<double>(entry.count) >= s.least) exactCounts[entry.code] = static_cast<double>(entry.count);
  }
  struct CodeFigures {
    double sum = 0, sumSquares = 0;
    unsigned covered = 0;
  };
  std::map<std::string, CodeFigures> figures;
  double totalSum = 0, totalSquares = 0, relativeSeSum = 0, seconds = 0, rootsSum = 0;
  for (unsigned seed = 1; seed <= s.seeds; ++seed) {
    evtmotif::EstimateResult result;
    seconds += timedSeconds([&] {
      result = estimateGraphlets(network, s.options, s.fraction, seed, {}, s.design);
    });
    std::map<std::string, const evtmotif::GraphletEstimate*> rows;
    for (const auto& row : result.rows) rows[row.code] = &row;
    for (const auto& [code, count] : exactCounts) {
      CodeFigures& f = figures[code];
      const auto at = rows.find(code);
      const double estimate = at == rows.end() ? 0 : at->second->estimate;
      f.sum += estimate;
      f.sumSquares += estimate * estimate;
      if (at != rows.end() && at->second->low <= count && count <= at->second->high) ++f.covered;
    }
    totalSum += result.totalEstimate;
    totalSquares += result.totalEstimate * result.totalEstimate;
    relativeSeSum += result.totalRelativeSe;
    rootsSum += static_cast<double>(result.rootsCounted);
  }
  const double n = s.seeds;
  unsigned within = 0, covered = 0;
  double worstZ = 0;
  for (const auto& [code, count] : exactCounts) {
    const CodeFigures& f = figures[code];
    const double mean = f.sum / n;
    const double sd = std::sqrt(std::max(0.0, f.sumSquares / n - mean * mean) * n / (n - 1));
    const double z = sd > 0 ? (mean - count) / (sd / std::sqrt(n)) : (mean == count ? 0 : INFINITY);
    if (std::abs(z) <= 2) ++within;
    worstZ = std::max(worstZ, std::abs(z));
    covered += f.covered;
  }
  const double totalMean = totalSum / n;
  const double totalSd = std::sqrt(std::max(0.0, totalSquares / n - totalMean * totalMean) * n / (n - 1));
  std::printf("%s k%d n%d d%lld -e %g, %u seeds, block %u, exponent %g, %u threads\n", s.file.c_str(),
              s.options.k_max, s.options.n_max, static_cast<long long>(s.options.delta_t), s.fraction, s.seeds,
              s.design.rootsPerBlock, s.design.costExponent, s.options.threads);
  std::printf("  codes with >= %g graphlets: %zu; mean within 2 SE of exact: %u (worst |z| %.2f)\n", s.least,
              exactCounts.size(), within, worstZ);
  std::printf("  95%% intervals holding the exact count: %u of %zu pairs = %.1f %%\n", covered,
              exactCounts.size() * s.seeds, 100.0 * covered / (static_cast<double>(exactCounts.size()) * n));
  std::printf("  total: exact %llu, mean estimate %.6g (%.3f SE off), sd of estimates %.3g%%, mean reported se %.3g%%\n",
              static_cast<unsigned long long>(exact.totalGraphlets), totalMean,
              totalSd > 0 ? (totalMean - static_cast<double>(exact.totalGraphlets)) / (totalSd / std::sqrt(n)) : 0.0,
              100 * totalSd / static_cast<double>(exact.totalGraphlets), 100 * relativeSeSum / n);
  std::printf("  mean roots counted %.0f of %zu; exact %.3f s, mean estimate %.3f s (%.3fx)\n", rootsSum / n,
              network.events.size(), exact.figures.wallSeconds, seconds / n,
              seconds / n / std::max(1e-9, exact.figures.wallSeconds));
}

void cost(const TemporalNetwork& network, const Settings& s, bool withExact, unsigned seeds) {
  double exactSeconds = INFINITY;
  uint64_t exactTotal = 0;
  evtmotif::EstimateResult result;
  std::vector<double> seedSeconds(seeds, INFINITY);
  for (int r = 0; r < s.repeat; ++r) {
    if (withExact) {
      exactSeconds = std::min(exactSeconds, timedSeconds([&] { exactTotal = evtmotif::count(network, s.options).totalGraphlets; }));
    }
    for (unsigned seed = 1; seed <= seeds; ++seed) {
      seedSeconds[seed - 1] = std::min(seedSeconds[seed - 1], timedSeconds([&] {
        evtmotif::EstimateResult seeded = estimateGraphlets(network, s.options, s.fraction, seed, {}, s.design);
        if (seed == 1) result = std::move(seeded);
      }));
    }
  }
  const double estimateSeconds = seedSeconds[0];
  std::printf("%-40s k%d n%d d%lld -e %g p%u block %u exp %g: ", s.file.c_str(), s.options.k_max, s.options.n_max,
              static_cast<long long>(s.options.delta_t), s.fraction, s.options.threads, s.design.rootsPerBlock,
              s.design.costExponent);
  if (withExact) std::printf("exact %.3f s (%llu), ", exactSeconds, static_cast<unsigned long long>(exactTotal));
  std::printf("estimate %.3f s", estimateSeconds);
  if (withExact) std::printf(" (%.4fx)", estimateSeconds / exactSeconds);
  std::printf(", total %.6g, rel se %.3g %%, roots %llu of %llu, blocks %llu of %llu\n", result.totalEstimate,
              100 * result.totalRelativeSe, static_cast<unsigned long long>(result.rootsCounted),
              static_cast<unsigned long long>(result.roots), static_cast<unsigned long long>(result.blocksCounted),
              static_cast<unsigned long long>(result.blocks));
  if (seeds > 1 && withExact) {
    // The work a sample takes varies from seed to seed: its spread against the exact count.
    std::vector<double> ratios;
    double sum = 0;
    for (const double seconds : seedSeconds) {
      ratios.push_back(seconds / exactSeconds);
      sum += ratios.back();
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("  seeds 1-%u: mean %.4fx, least %.4fx, quartiles %.4fx %.4fx %.4fx, most %.4fx\n", seeds,
                sum / seeds, ratios.front(), ratios[seeds / 4], ratios[seeds / 2], ratios[3 * seeds / 4],
                ratios.back());
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  Settings s;
  s.options.threads = 1;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    auto value = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (word == "--threads") {
      s.options.threads = static_cast<unsigned>(std::stoul(value()));
    } else if (word == "--least") {
      s.least = std::stod(value());
    } else if (word == "--block") {
      s.design.rootsPerBlock = static_cast<uint32_t>(std::stoul(value()));
    } else if (word == "--exponent") {
      s.design.costExponent = std::stod(value());
    } else if (word == "--parts") {
      s.design.maxParts = static_cast<uint32_t>(std::stoul(value()));
    } else if (word == "--cost-events") {
      s.design.costEvents = std::stoi(value());
    } else if (word == "--repeat") {
      s.repeat = std::stoi(value());
    } else if (word == "--causal") {
      s.options.causal = true;
    } else {
      positional.push_back(word);
    }
  }
  if (positional.size() < 6 || (positional[0] == "stats" && positional.size() < 7)) {
    std::fprintf(stderr, "usage: estimate_bench stats|cost|reach <file> <k_max> <n_max> <delta_t> <fraction> [<seeds>]\n");
    return 1;
  }
  s.mode = positional[0];
  s.file = positional[1];
  s.options.k_max = std::stoi(positional[2]);
  s.options.n_max = std::stoi(positional[3]);
  s.options.delta_t = std::stoll(positional[4]);
  s.fraction = std::stod(positional[5]);
  if (positional.size() > 6) s.seeds = static_cast<unsigned>(std::stoul(positional[6]));
  const std::unique_ptr<TemporalNetwork> network = evtmotif::load(s.file, {}, [](std::string_view) {});
  if (s.mode == "stats") {
    stats(*network, s);
  } else {
    // cost and reach take one seed unless given more.
    cost(*network, s, s.mode == "cost", positional.size() > 6 ? s.seeds : 1);
  }
  return 0;
}
