// Holds the sound path's buffer at its target fill. The show's clock (the wall clock, through the
// pacer) and the sound card's crystal differ by a few hundred parts per million, so a fixed
// conversion ratio would slowly empty or flood the buffer. A small proportional nudge of the
// ratio, driven by the smoothed fill, keeps them together without audible pitch change.
#pragma once

namespace host::window {

// Ratio change per second of fill error: a fill 1 ms over target speeds consumption by 0.1 %, so
// even a poor sound card crystal (0.2 % off) leaves the fill only 2 ms from its target. With the
// smoothing below the loop settles within a couple of seconds without overshooting much.
inline constexpr double kFillGainPerSecond = 1.0;
// The largest nudge: 0.5 % is about a twelfth of a semitone.
inline constexpr double kMaxRatioAdjustment = 0.005;
// Weight of each new fill reading: the producer refills in steps of up to one frame (14 ms), so
// the raw fill is a sawtooth that must be averaged over many device callbacks.
inline constexpr double kFillSmoothing = 0.02;

struct FillControl {
  double sample_rate_hz = 0;  // of the samples the fill is counted in
  double target_fill_samples = 0;
  double smoothed_fill_samples = -1;  // < 0: no reading yet
};

// Takes one fill reading (samples waiting) and returns the relative ratio adjustment: positive
// means "consume input faster", which makes less output of it.
double RatioAdjustment(FillControl& control, double fill_samples);

}  // namespace host::window
