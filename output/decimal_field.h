#pragma once

#include <cstdio>
#include <string>

// Appends a tab and `value` with six decimals, as the significance and
// estimates files write their figures. %.6f of a double is exact in the C
// library, so the files match across machines.
inline void appendDecimalField(std::string& line, double value) {
  char field[400];  // %.6f of the largest double takes 316 characters
  const int length = std::snprintf(field, sizeof field, "\t%.6f", value);
  line.append(field, static_cast<std::size_t>(length));
}
