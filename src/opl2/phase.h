// The phase generator's increment, shared by register writes (cached increments) and vibrato.
#pragma once

#include <cstdint>

#include "opl2/tables.h"

namespace opl2 {

// Phase added per sample, in 2^-19 cycles. Both halvings truncate: the F-number's LSB is lost at
// block 0, and MULT 0 (x1/2) rounds down once more.
inline constexpr uint32_t PhaseIncrement(uint32_t f_number, uint32_t block,
                                         uint32_t multiplier_code) {
  return (((f_number << block) >> 1) * kMultiplierTimesTwo[multiplier_code]) >> 1;
}

// Vibrato's F-number offset for position v (0..7, one step per 1024 samples). It depends only on
// the top three F-number bits and forms a staircase, not a sine.
inline constexpr int VibratoOffset(uint32_t f_number, uint32_t position, bool deep) {
  int magnitude = static_cast<int>(f_number >> 7);
  if (position & 1)
    magnitude >>= 1;
  else if ((position & 3) == 0)
    magnitude = 0;
  if (!deep) magnitude >>= 1;
  return position >= 4 ? -magnitude : magnitude;
}

}  // namespace opl2
