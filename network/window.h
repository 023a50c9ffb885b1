#pragma once

#include <cstdint>

// Time window arithmetic on 64-bit time stamps, exact for every value: the
// bounds t0 - d and t0 + d are compared in a wider type, never formed in 64 bits.
namespace window {

__extension__ typedef __int128 WideTime;

// t0 < t <= t0 + d: t may follow an event at t0.
inline bool inWindow(int64_t t, int64_t t0, int64_t d) {
  return t > t0 && static_cast<WideTime>(t) <= static_cast<WideTime>(t0) + d;
}
// t0 - d < t <= t0: an earlier contact that blocks under the causal rule.
inline bool inRecentPast(int64_t t, int64_t t0, int64_t d) {
  return t <= t0 && static_cast<WideTime>(t) > static_cast<WideTime>(t0) - d;
}
// t > t0 - d.
inline bool afterRecentPastStart(int64_t t, int64_t t0, int64_t d) {
  return static_cast<WideTime>(t) > static_cast<WideTime>(t0) - d;
}
// t > t0 + d: past the end of the window.
inline bool pastWindow(int64_t t, int64_t t0, int64_t d) {
  return static_cast<WideTime>(t) > static_cast<WideTime>(t0) + d;
}

}  // namespace window
