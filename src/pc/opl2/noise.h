// The rhythm section's noise source: a 23-bit maximal-length shift register (taps 0 and 14).
#pragma once

#include <algorithm>
#include <cstdint>

namespace opl2 {

// Clocks the register `count` times. Each clock shifts right and inserts bit0 ^ bit14 at bit 22;
// up to nine new bits depend only on the old contents, so they are formed together.
constexpr uint32_t ClockNoise(uint32_t noise, int count) {
  while (count > 0) {
    const int batch = std::min(count, 9);
    const uint32_t fresh = (noise ^ (noise >> 14)) & ((1u << batch) - 1);
    noise = (noise >> batch) | (fresh << (23 - batch));
    count -= batch;
  }
  return noise;
}

}  // namespace opl2
