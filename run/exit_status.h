#pragma once

// The exit statuses of every program, and what each says.

namespace run {

inline constexpr int kExitClean = 0;
inline constexpr int kExitUsageOrOutput = 1;  // a usage, output or resource error: no result was written
inline constexpr int kExitPartialInput = 2;   // the results of input that loaded only in part

}  // namespace run
