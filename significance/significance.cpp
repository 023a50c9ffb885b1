#include "significance/significance.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/thread_group.h"

namespace evtmotif {

namespace {

// Counts at once hold their randomized networks and the engine's tables at
// the same time; measured at about 140 bytes per event. Single-thread counts
// keep the cores busiest, so as many run at once as fit this budget.
constexpr uint64_t kConcurrentCountBytes = uint64_t{1} << 30;
constexpr uint64_t kCountBytesPerEvent = 160;

unsigned concurrentCountsWithin(const TemporalNetwork& network, unsigned threads) {
  const uint64_t bytesPerCount = std::max<uint64_t>(1, network.events.size() * kCountBytesPerEvent);
  return static_cast<unsigned>(std::clamp<uint64_t>(kConcurrentCountBytes / bytesPerCount, 1, threads));
}

// The threads of each count that runs at once: all of `threads`, spread as
// evenly as they go over `concurrent` counts.
std::vector<unsigned> threadsPerCount(unsigned threads, unsigned concurrent, std::size_t counts) {
  concurrent = static_cast<unsigned>(std::min<std::size_t>({counts, threads, concurrent}));
  std::vector<unsigned> shares(concurrent, threads / concurrent);
  for (unsigned i = 0; i < threads % concurrent; ++i) ++shares[i];
  return shares;
}

// The order of severity when counts fail in different ways: a limit that no
// count can meet, then a count past 64 bits, then a cancellation.
int severity(CountStatus status) {
  switch (status) {
    case CountStatus::kTooManyNodes: return 3;
    case CountStatus::kCountOverflow: return 2;
    case CountStatus::kCancelled: return 1;
    case CountStatus::kComplete: break;
  }
  return 0;
}

// Count m * R + i is randomization i of model m. Workers take the next count
// off a shared counter and add its counts to statistics of their own; as the
// statistics are exact sums, merging them gives the same figures whichever
// worker counted what, and in whatever order.
class CountPool {
 public:
  CountPool(const TemporalNetwork& network, const std::vector<GraphletCount>& observed,
            const SignificanceOptions& options, const RandomizationProgress& progress, std::stop_token stop)
      : network_(network), observed_(observed), options_(options), progress_(progress), stop_(std::move(stop)),
        counts_(options.models.size() * std::size_t{options.randomizations}) {
    for (const ReferenceModel model : options.models) {
      if (model == ReferenceModel::kLinks && links_.linkOfEvent.empty()) links_ = indexLinks(network.events, network.directed);
    }
  }

  // Runs every count; returns kComplete or the worst status met.
  CountStatus run(const std::vector<unsigned>& shares) {
    // Statistics of each worker's own, so that adding a count takes no lock.
    gathered_.assign(shares.size(),
                     std::vector<CodeStatisticsAccumulator>(options_.models.size(), CodeStatisticsAccumulator(observed_)));
    ThreadGroup workers;
    try {
      for (std::size_t w = 0; w < shares.size(); ++w) {
        workers.start([this, w, threads = shares[w]] { work(threads, gathered_[w]); });
      }
    } catch (...) {
      // A thread that cannot start: the started ones stop at their next count.
      cancelled_.store(true);
      throw;
    }
    workers.join();
    return status_;
  }

  // The statistics of model m over every worker; call after run().
  CodeStatisticsAccumulator statistics(std::size_t m) const {
    CodeStatisticsAccumulator all(observed_);
    for (const std::vector<CodeStatisticsAccumulator>& ofWorker : gathered_) all.merge(ofWorker[m]);
    return all;
  }

  std::size_t size() const { return counts_; }

 private:
  void work(unsigned threads, std::vector<CodeStatisticsAccumulator>& statistics) {
    try {
      std::vector<TEvent> events;
      for (std::size_t index; (index = next_.fetch_add(1)) < counts_;) {
        if (cancelled_.load()) return;
        if (stop_.stop_requested()) {
          const std::lock_guard lock(mutex_);
          stop(CountStatus::kCancelled);
          return;
        }
        CountOptions countOptions = options_.count;
        countOptions.threads = threads;
        countOptions.orbits = false;
        const ProgressCallback keepGoing = [this](std::size_t, std::size_t) { return !cancelled_.load(); };
        const std::size_t randomization = index % options_.randomizations;
        const std::size_t m = index / options_.randomizations;
        RandomStream stream = makeRandomStream(options_.seed, randomization);
        randomizeEvents(options_.models[m], network_.events, links_, stream, events);
        const std::unique_ptr<TemporalNetwork> randomized = withEvents(network_, std::move(events));
        events.clear();
        const CountResult result = count(*randomized, countOptions, keepGoing, stop_);
        if (result.status == CountStatus::kComplete) statistics[m].add(result.graphletCounts);
        finish(result.status);
      }
    } catch (...) {
      cancelled_.store(true);  // the group passes the failure on once every count has stopped
      throw;
    }
  }

  void finish(CountStatus status) {
    const std::lock_guard lock(mutex_);
    if (status != CountStatus::kComplete) {
      stop(status);
      return;
    }
    ++randomizationsDone_;
    if (progress_ && !progress_(randomizationsDone_, counts_)) stop(CountStatus::kCancelled);
  }

  // Called with the mutex held.
  void stop(CountStatus status) {
    if (severity(status) > severity(status_)) status_ = status;
    cancelled_.store(true);
  }

  const TemporalNetwork& network_;
  const std::vector<GraphletCount>& observed_;
  const SignificanceOptions& options_;
  const RandomizationProgress& progress_;
  const std::stop_token stop_;
  LinkIndex links_;
  const std::size_t counts_;
  std::vector<std::vector<CodeStatisticsAccumulator>> gathered_;  // per worker, per model
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;
  std::size_t randomizationsDone_ = 0;
  CountStatus status_ = CountStatus::kComplete;
};

}  // namespace

SignificanceResult significance(const TemporalNetwork& network, const SignificanceOptions& options,
                                const RandomizationProgress& progress, std::stop_token stop) {
  if (options.randomizations == 0) throw std::invalid_argument("at least one randomization is needed");
  if (options.models.empty()) throw std::invalid_argument("at least one reference model is needed");

  const std::clock_t cpuStart = std::clock();
  const auto wallStart = std::chrono::steady_clock::now();
  const unsigned threads = options.count.threads != 0 ? options.count.threads : availableCpuCount();
  SignificanceResult result{};
  const auto setFigures = [&](unsigned concurrentCounts) {
    result.figures.cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    result.figures.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    result.figures.dataCountWallSeconds = result.observed.figures.wallSeconds;
    result.figures.concurrentCounts = concurrentCounts;
    result.figures.threads = threads;
  };

  // The data first, on every thread: a randomized count is then compared with
  // the observed one as soon as it ends, and none has to be kept.
  CountOptions dataOptions = options.count;
  dataOptions.threads = threads;
  dataOptions.orbits = false;
  result.observed = count(network, dataOptions, {}, stop);
  if (result.observed.status != CountStatus::kComplete) {
    result.status = result.observed.status;
    setFigures(1);
    return result;
  }

  CountPool pool(network, result.observed.graphletCounts, options, progress, std::move(stop));
  const std::vector<unsigned> shares = threadsPerCount(
      threads, options.concurrentCounts != 0 ? options.concurrentCounts : concurrentCountsWithin(network, threads),
      pool.size());
  result.status = pool.run(shares);
  setFigures(static_cast<unsigned>(shares.size()));
  if (result.status != CountStatus::kComplete) return result;
  for (std::size_t m = 0; m < options.models.size(); ++m) {
    result.models.push_back(ModelStatistics{options.models[m], pool.statistics(m).statistics()});
  }
  return result;
}

std::vector<std::string> significanceFileNames(const std::string& base, int32_t k_max, int32_t n_max,
                                               int64_t delta_t, bool causal,
                                               const std::vector<ReferenceModel>& models, bool directed) {
  const std::string tail = "_d" + countModeLetters(causal, directed) + "significance_" + std::to_string(k_max) +
                           "_" + std::to_string(n_max) + "_" + std::to_string(delta_t) + ".txt";
  std::vector<std::string> names;
  for (const ReferenceModel model : models) {
    names.push_back(models.size() > 1 ? base + "_" + modelName(model) + tail : base + tail);
  }
  return names;
}

}  // namespace evtmotif
