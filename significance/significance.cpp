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

// Count 0 is the data; count 1 + m * R + i is randomization i of model m.
// Workers take the next count off a shared counter; each result lands in its
// own slot, so nothing depends on which worker made it or when.
class CountPool {
 public:
  CountPool(const TemporalNetwork& network, const SignificanceOptions& options, const RandomizationProgress& progress,
            std::stop_token stop)
      : network_(network), options_(options), progress_(progress), stop_(std::move(stop)),
        counts_(1 + options.models.size() * std::size_t{options.randomizations}) {
    for (const ReferenceModel model : options.models) {
      if (model == ReferenceModel::kLinks && links_.linkOfEvent.empty()) links_ = indexLinks(network.events);
    }
  }

  // Runs every count into its slot; returns kComplete or the worst status met.
  CountStatus run(const std::vector<unsigned>& shares) {
    ThreadGroup workers;
    try {
      for (const unsigned threads : shares) workers.start([this, threads] { work(threads); });
    } catch (...) {
      // A thread that cannot start: the started ones stop at their next count.
      cancelled_.store(true);
      throw;
    }
    workers.join();
    return status_;
  }

  CountResult& slot(std::size_t index) { return counts_[index]; }
  std::size_t size() const { return counts_.size(); }

 private:
  void work(unsigned threads) {
    try {
      std::vector<TEvent> events;
      for (std::size_t index; (index = next_.fetch_add(1)) < counts_.size();) {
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
        CountResult result;
        if (index == 0) {
          result = count(network_, countOptions, keepGoing, stop_);
        } else {
          const std::size_t randomization = (index - 1) % options_.randomizations;
          const ReferenceModel model = options_.models[(index - 1) / options_.randomizations];
          RandomStream stream = makeRandomStream(options_.seed, randomization);
          randomizeEvents(model, network_.events, links_, stream, events);
          const std::unique_ptr<TemporalNetwork> randomized = withEvents(network_, std::move(events));
          events.clear();
          result = count(*randomized, countOptions, keepGoing, stop_);
        }
        finish(index, std::move(result));
      }
    } catch (...) {
      cancelled_.store(true);  // the group passes the failure on once every count has stopped
      throw;
    }
  }

  void finish(std::size_t index, CountResult result) {
    const std::lock_guard lock(mutex_);
    if (result.status != CountStatus::kComplete) {
      stop(result.status);
      return;
    }
    counts_[index] = std::move(result);
    if (index == 0) return;
    ++randomizationsDone_;
    if (progress_ && !progress_(randomizationsDone_, counts_.size() - 1)) stop(CountStatus::kCancelled);
  }

  // Called with the mutex held.
  void stop(CountStatus status) {
    if (severity(status) > severity(status_)) status_ = status;
    cancelled_.store(true);
  }

  const TemporalNetwork& network_;
  const SignificanceOptions& options_;
  const RandomizationProgress& progress_;
  const std::stop_token stop_;
  LinkIndex links_;
  std::vector<CountResult> counts_;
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
  CountPool pool(network, options, progress, std::move(stop));
  const std::vector<unsigned> shares = threadsPerCount(
      threads, options.concurrentCounts != 0 ? options.concurrentCounts : concurrentCountsWithin(network, threads),
      pool.size());

  SignificanceResult result{};
  result.status = pool.run(shares);
  result.observed = std::move(pool.slot(0));
  result.figures.cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  result.figures.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  result.figures.dataCountWallSeconds = result.observed.figures.wallSeconds;
  result.figures.concurrentCounts = static_cast<unsigned>(shares.size());
  result.figures.threads = threads;
  if (result.status != CountStatus::kComplete) return result;

  std::vector<std::vector<GraphletCount>> randomized(options.randomizations);
  for (std::size_t m = 0; m < options.models.size(); ++m) {
    for (std::size_t i = 0; i < options.randomizations; ++i) {
      randomized[i] = std::move(pool.slot(1 + m * options.randomizations + i).graphletCounts);
    }
    result.models.push_back(ModelStatistics{options.models[m], codeStatistics(result.observed.graphletCounts, randomized)});
  }
  return result;
}

std::vector<std::string> significanceFileNames(const std::string& base, int32_t k_max, int32_t n_max,
                                               int64_t delta_t, bool causal,
                                               const std::vector<ReferenceModel>& models) {
  const std::string tail = std::string(causal ? "_dcsignificance_" : "_dsignificance_") + std::to_string(k_max) +
                           "_" + std::to_string(n_max) + "_" + std::to_string(delta_t) + ".txt";
  std::vector<std::string> names;
  for (const ReferenceModel model : models) {
    names.push_back(models.size() > 1 ? base + "_" + modelName(model) + tail : base + tail);
  }
  return names;
}

}  // namespace evtmotif
