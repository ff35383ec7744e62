/*
 * Folds each fill reading into a running average kept in the caller's struct, then turns its
 * distance from the target into a bounded ratio change.
 */
#include "host/window/fill_control.h"

#include <algorithm>

namespace host::window {

double RatioAdjustment(FillControl& control, double fill_samples) {
  if (control.smoothed_fill_samples < 0) {
    control.smoothed_fill_samples = fill_samples;
  } else {
    control.smoothed_fill_samples +=
        kFillSmoothing * (fill_samples - control.smoothed_fill_samples);
  }
  const double error_s =
      (control.smoothed_fill_samples - control.target_fill_samples) / control.sample_rate_hz;
  // At 48000 Hz, 480 samples over target is an error of 0.01 s, clamped to 0.005.
  return std::clamp(kFillGainPerSecond * error_s, -kMaxRatioAdjustment, kMaxRatioAdjustment);
}

}  // namespace host::window
