#include "counting/graphlet_count.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <map>

#include "counting/graphlet_engine.h"

namespace {

// Writes the per-event progress line to standard error. Lines are gathered in
// a buffer and written a few times a second: millions of events must not cost
// millions of system calls, and the display only needs to keep up with a reader.
class ProgressLine {
 public:
  ProgressLine(const std::vector<TEvent>& events, std::time_t start) : events_(events), start_(start) {
    buffer_.reserve(kFlushSize + 256);
  }
  ~ProgressLine() { flush(); }

  void report(std::size_t first, std::size_t end) {
    const auto minutes = static_cast<long long>(std::difftime(std::time(nullptr), start_) / 60);
    for (std::size_t i = first; i < end; ++i) {
      const double percent = static_cast<double>(static_cast<float>(i)) * 100 / static_cast<double>(events_.size());
      char line[160];
      const int length = std::snprintf(line, sizeof line,
                                       "\revent # %5zu (timestamp # %3" PRId64 ") - %.1f%%  [%lld min elapsed]",
                                       i, events_[i].time, percent, minutes);
      buffer_.append(line, static_cast<std::size_t>(std::max(0, std::min<int>(length, sizeof line - 1))));
    }
    const auto now = std::chrono::steady_clock::now();
    if (buffer_.size() >= kFlushSize || now - lastFlush_ > std::chrono::milliseconds(200)) {
      flush();
      lastFlush_ = now;
    }
  }

  void flush() {
    if (buffer_.empty()) return;
    std::fwrite(buffer_.data(), 1, buffer_.size(), stderr);
    std::fflush(stderr);
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kFlushSize = 1 << 16;
  const std::vector<TEvent>& events_;
  std::time_t start_;
  std::string buffer_;
  std::chrono::steady_clock::time_point lastFlush_ = std::chrono::steady_clock::now();
};

void writeCountsFile(const GraphletTables& tables, std::ofstream& out) {
  for (const auto& [code, count] : tables.graphletCounts) {
    out << code << '\t' << count << '\n';
    out.flush();
  }
}

// Orbit key -> the columns it fills; every line that carries a key is one column.
std::map<std::string, std::vector<std::size_t>, std::less<>> readOrbitList(const std::string& fileName,
                                                                           std::size_t& columns) {
  std::map<std::string, std::vector<std::size_t>, std::less<>> orbitIndex;
  columns = 0;
  std::ifstream in(fileName);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    orbitIndex[line.substr(0, line.find('\t'))].push_back(columns++);
  }
  return orbitIndex;
}

void writeGdvFile(TemporalNetwork& network, const GraphletTables& tables,
                  const std::string& orbitListFile, std::ofstream& out) {
  std::size_t columns = 0;
  const auto orbitIndex = readOrbitList(orbitListFile, columns);
  std::vector<const std::vector<std::size_t>*> columnsOfOrbit;
  for (const std::string& key : tables.orbitKeys) {
    auto found = orbitIndex.find(key);
    columnsOfOrbit.push_back(found == orbitIndex.end() ? nullptr : &found->second);
  }

  std::map<int32_t, std::vector<uint64_t>> gdvs;
  for (const NodeOrbitCount& entry : tables.nodeOrbitCounts) {
    auto vector = gdvs.find(entry.node);
    if (vector == gdvs.end()) {
      vector = gdvs.emplace(entry.node, initialize_gdvs(static_cast<int32_t>(columns))).first;
    }
    const auto* target = columnsOfOrbit[entry.orbit];
    if (target == nullptr) {
      std::cout << "the input k_max and n_max do not match the orbit file\n";
      continue;
    }
    for (const std::size_t column : *target) vector->second[column] = entry.count;
  }

  // Ids are unique, so the reverse index finds the one label of each id.
  std::vector<const std::string*> labelOf;
  for (const auto& [label, id] : network.nodeIds) {
    const auto at = static_cast<std::size_t>(id);
    if (labelOf.size() <= at) labelOf.resize(at + 1, nullptr);
    labelOf[at] = &label;
  }
  std::string line;
  for (const auto& [node, counts] : gdvs) {
    const auto at = static_cast<std::size_t>(node);
    line = at < labelOf.size() && labelOf[at] != nullptr ? *labelOf[at] : std::string();
    line += ' ';
    for (std::size_t j = 0; j < counts.size(); ++j) {
      if (j > 0) line += ' ';
      line += std::to_string(counts[j]);
    }
    line += '\n';
    out << line;
  }
  out.close();
}

}  // namespace

std::vector<uint64_t> initialize_gdvs(int32_t size) {
  return std::vector<uint64_t>(static_cast<std::size_t>(std::max(0, size)), 0);
}

bool graphletCount(TemporalNetwork* network, int32_t n_max, int32_t k_max, int64_t delta_t,
                   std::ofstream* countsOut, std::ofstream* gdvOut, int32_t useOrbitList,
                   std::string orbitListFile, unsigned threads) {
  network->getEventCount();  // builds the time-ordered list that the progress line reads
  const std::vector<TEvent>& events = network->events;
  std::cout << "Counting graphlets with k=" << k_max << " and n=" << n_max;
  if (ONLY_CAUSAL_EVENTS) std::cout << " (counting only 'causal' graphlets)";
  std::cout << "..." << std::endl;

  const std::time_t wallStart = std::time(nullptr);
  const std::time_t progressStart = std::time(nullptr);
  const std::clock_t cpuStart = std::clock();

  EngineSettings settings;
  settings.n_max = n_max;
  settings.k_max = k_max;
  settings.delta_t = delta_t;
  settings.causal = ONLY_CAUSAL_EVENTS;
  settings.countOrbits = useOrbitList != 0;
  settings.threads = threads;
  GraphletTables tables;
  {
    ProgressLine progress(events, progressStart);
    tables = countGraphlets(*network, settings,
                            [&](std::size_t first, std::size_t end) { progress.report(first, end); });
  }

  if (tables.status != CountStatus::kComplete) {
    std::cout << '\n';
    if (tables.status == CountStatus::kCountOverflow) {
      std::cout << "ERROR: a graphlet count passed 18446744073709551615, the largest count that can be "
                   "held exactly; no counts were written\n";
    } else {
      std::cout << "ERROR: with these limits graphlets could have more than " << kMaxGraphletNodes
                << " nodes; use a smaller k_max or n_max\n";
    }
    std::cout.flush();
    return false;
  }

  const std::time_t wallEnd = std::time(nullptr);
  const std::clock_t cpuEnd = std::clock();
  const double wallSeconds = std::difftime(wallEnd, wallStart);
  const double cpuSeconds = static_cast<double>(cpuEnd - cpuStart) / 1000000.0;
  std::cout << "\nFinished graphlet counting, CPU time: " << cpuSeconds
            << " seconds; wall time:" << wallSeconds << " seconds\n";
  std::cout << "Generating output..." << std::endl;

  writeCountsFile(tables, *countsOut);
  if (useOrbitList != 0) writeGdvFile(*network, tables, orbitListFile, *gdvOut);
  return true;
}
