/*
 * Works out how many CPUs' worth of time the process's control groups allow. The mount table
 * yields the hierarchies that can carry a CPU quota; each usable line of the group list is paired
 * with the mounts of its version, and a climb from that group to the mount point keeps the
 * smallest quota found. Text that is missing or malformed counts as no quota rather than an error,
 * so nullopt passes up through the steps. The functions share no state, and the files are read
 * afresh on each call.
 */
#include "platform/cpu_quota.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace evtmotif::cpu_quota {

namespace {

// Reads to the end of the stream instead of asking for a size first, because files under /proc
// report a size of 0. An empty file gives an empty string; only one that cannot be opened gives
// nullopt.
std::optional<std::string> readSmallFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Splits on runs of whitespace, so the line feed that ends a kernel file disappears and blank text
// gives no words.
std::vector<std::string> wordsOf(std::string_view text) {
  std::istringstream in{std::string(text)};
  return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

// Unlike wordsOf, keeps empty fields: empty text gives one empty field. The views point into
// `text`, which must outlive them.
std::vector<std::string_view> fieldsOf(std::string_view text, char separator) {
  std::vector<std::string_view> fields;
  for (std::size_t begin = 0;;) {
    const std::size_t end = text.find(separator, begin);
    fields.push_back(text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
    if (end == std::string_view::npos) return fields;
    begin = end + 1;
  }
}

// A whole decimal number, optionally negative, and nothing else.
std::optional<int64_t> wholeNumber(std::string_view text) {
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  // Eighteen digits stay below 10^18, which int64_t holds, so the loop below cannot overflow. A
  // lone "-" is empty by now and is refused too.
  if (text.empty() || text.size() > 18) return std::nullopt;
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

std::optional<double> ratio(std::string_view quotaText, std::string_view periodText) {
  const std::optional<int64_t> quota = wholeNumber(quotaText);
  const std::optional<int64_t> period = wholeNumber(periodText);
  // Refusing a period of 0 keeps the division defined. With both positive, 150000 over 100000
  // gives 1.5 CPUs.
  if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
  return static_cast<double>(*quota) / static_cast<double>(*period);
}

// Paths in mountinfo write a blank, tab, line feed and backslash as octal escapes.
std::string unescaped(std::string_view path) {
  std::string result;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto octal = [&](std::size_t at) { return path[at] >= '0' && path[at] <= '7'; };
    // The length test must come first, as octal() indexes without a check. "\040" becomes 0 * 64 +
    // 4 * 8 + 0 = 32, a blank; a backslash without three octal digits after it is copied as it
    // stands.
    if (path[i] == '\\' && i + 3 < path.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      result += static_cast<char>((path[i + 1] - '0') * 64 + (path[i + 2] - '0') * 8 + (path[i + 3] - '0'));
      i += 3;
    } else {
      result += path[i];
    }
  }
  return result;
}

struct CgroupMount {
  std::string root;        // the group shown at the mount point
  std::string mountPoint;
  bool version2 = false;
  bool cpuController = false;  // version 1: this hierarchy holds the cpu controller
};

// Lines read "id parent major:minor root mount-point options [optional...] - type source super-options".
std::vector<CgroupMount> cgroupMounts(const std::string& mountinfoText) {
  std::vector<CgroupMount> mounts;
  std::istringstream lines(mountinfoText);
  std::string line;
  while (std::getline(lines, line)) {
    const std::vector<std::string> words = wordsOf(line);
    // The number of optional fields varies, so the type is found from the dash and not at a fixed
    // index.
    const auto dash = std::find(words.begin(), words.end(), "-");
    if (words.size() < 5 || dash == words.end() || words.end() - dash < 2) continue;
    const std::string& type = dash[1];
    CgroupMount mount{unescaped(words[3]), unescaped(words[4]), type == "cgroup2", false};
    if (type == "cgroup" && words.end() - dash >= 4) {
      // Whole fields are compared, so "cpuset" or "cpuacct" alone does not pass for "cpu".
      for (const std::string_view option : fieldsOf(dash[3], ',')) mount.cpuController |= option == "cpu";
    }
    if (mount.version2 || mount.cpuController) mounts.push_back(std::move(mount));
  }
  return mounts;
}

// A group without the files has no quota of its own, as at the version 2 root, where the kernel
// offers no cpu.max. Version 1 needs both files.
std::optional<double> quotaIn(const std::string& directory, bool version2) {
  if (version2) {
    const std::optional<std::string> cpuMax = readSmallFile(directory + "/cpu.max");
    return cpuMax ? fromCpuMax(*cpuMax) : std::nullopt;
  }
  const std::optional<std::string> quota = readSmallFile(directory + "/cpu.cfs_quota_us");
  const std::optional<std::string> period = readSmallFile(directory + "/cpu.cfs_period_us");
  return quota && period ? fromCfs(*quota, *period) : std::nullopt;
}

// The smallest quota from the group `groupPath` of this hierarchy up to the
// group at the mount point; a group outside the mounted part is not seen.
std::optional<double> smallestQuotaUpward(const CgroupMount& mount, std::string groupPath) {
  if (mount.root != "/") {
    // The added slash keeps siblings apart: under root "/a", the group "/a/b" passes and becomes
    // "/b" below, while "/ab" is refused.
    if (groupPath != mount.root && !groupPath.starts_with(mount.root + "/")) return std::nullopt;
    groupPath.erase(0, mount.root.size());
  }
  while (!groupPath.empty() && groupPath.back() == '/') groupPath.pop_back();
  std::optional<double> smallest;
  // For "/a/b" this reads the mount point's "/a/b", then "/a", then the mount point itself, where
  // the empty path ends the loop after its quota was read.
  for (;;) {
    const std::optional<double> quota = quotaIn(mount.mountPoint + groupPath, mount.version2);
    if (quota && (!smallest || *quota < *smallest)) smallest = quota;
    if (groupPath.empty()) return smallest;
    groupPath.erase(groupPath.rfind('/'));
  }
}

}  // namespace

std::optional<double> fromCpuMax(std::string_view cpuMaxText) {
  const std::vector<std::string> words = wordsOf(cpuMaxText);
  if (words.size() != 2) return std::nullopt;
  return ratio(words[0], words[1]);  // "max" is no number, so no quota
}

std::optional<double> fromCfs(std::string_view quotaText, std::string_view periodText) {
  const std::vector<std::string> quota = wordsOf(quotaText);
  const std::vector<std::string> period = wordsOf(periodText);
  if (quota.size() != 1 || period.size() != 1) return std::nullopt;
  return ratio(quota[0], period[0]);  // -1 is no quota
}

std::optional<double> ofProcess(const std::string& cgroupText, const std::string& mountinfoText) {
  const std::vector<CgroupMount> mounts = cgroupMounts(mountinfoText);
  std::optional<double> smallest;
  std::istringstream lines(cgroupText);
  std::string line;
  // Lines read "hierarchy-id:controllers:path"; version 2 has no controllers.
  while (std::getline(lines, line)) {
    const std::size_t first = line.find(':');
    // Only the first two colons separate fields, so a path may hold colons itself. In "0::/x" they
    // stand at 1 and 2, which leaves the controllers empty.
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string_view controllers = std::string_view(line).substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    const bool version2 = line.compare(0, first, "0") == 0 && controllers.empty();
    bool cpu = false;
    for (const std::string_view controller : fieldsOf(controllers, ',')) cpu |= controller == "cpu";
    if (!version2 && !cpu) continue;
    for (const CgroupMount& mount : mounts) {
      if (mount.version2 != version2) continue;
      const std::optional<double> quota = smallestQuotaUpward(mount, path);
      // A system may mount both versions at once, so the minimum is taken across lines and mounts
      // as well as within one climb.
      if (quota && (!smallest || *quota < *smallest)) smallest = quota;
    }
  }
  return smallest;
}

std::optional<double> ofThisProcess() {
  const std::optional<std::string> cgroup = readSmallFile("/proc/self/cgroup");
  const std::optional<std::string> mountinfo = readSmallFile("/proc/self/mountinfo");
  if (!cgroup || !mountinfo) return std::nullopt;
  return ofProcess(*cgroup, *mountinfo);
}

unsigned threadsFor(double cpus) {
  // Written as a negation so that NaN gives 1 as well.
  if (!(cpus > 1)) return 1;
  // The cap comes before the cast, since converting a double beyond unsigned's range is undefined.
  // Below it, 1.5 gives 2 and 2.0 stays 2.
  if (cpus >= 1e6) return 1000000;
  return static_cast<unsigned>(std::ceil(cpus));
}

}  // namespace evtmotif::cpu_quota
