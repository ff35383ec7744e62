#pragma once

#include <chrono>
#include <cstdint>

namespace host::live {

// The wall clock everything live is timed on: steady, in nanoseconds (CLOCK_MONOTONIC).
inline int64_t WallNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace host::live
