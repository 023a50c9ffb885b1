#include "output/counts_file.h"

#include <charconv>

namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 20;  // bytes gathered per write

}  // namespace

void writeCountsFile(const evtmotif::CountResult& result, std::ostream& out) {
  // Written in large blocks, not line by line: a count can find millions of codes.
  std::string block;
  block.reserve(kBlockSize + 256);
  for (const evtmotif::GraphletCount& entry : result.graphletCounts) {
    block += entry.code;
    block += '\t';
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, entry.count);
    block.append(digits, written.ptr);
    block += '\n';
    if (block.size() >= kBlockSize) {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
      block.clear();
    }
  }
  out.write(block.data(), static_cast<std::streamsize>(block.size()));
  // The vector file step reads the counts back by name while the stream is open.
  out.flush();
}
