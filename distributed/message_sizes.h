#pragma once

// MPI counts and displacements are ints: sizes past INT_MAX cannot be passed
// between ranks in one collective and are refused rather than truncated.

#include <climits>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace distributed {

// `size` as an MPI count; throws std::length_error naming `what` ("share", "table") past INT_MAX.
inline int checkedInt(std::size_t size, const char* what) {
  if (size > static_cast<std::size_t>(INT_MAX)) {
    throw std::length_error(std::string(what) + " too large to pass between ranks");
  }
  return static_cast<int>(size);
}

// Displacements of blocks of the given sizes laid end to end.
inline std::vector<int> displacements(const std::vector<int>& sizes, const char* what) {
  std::vector<int> offsets(sizes.size(), 0);
  std::size_t total = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    offsets[i] = checkedInt(total, what);
    total += static_cast<std::size_t>(sizes[i]);
  }
  checkedInt(total, what);
  return offsets;
}

}  // namespace distributed
