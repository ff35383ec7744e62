// The live sound path of a player paced by the wall clock (retrace-play's): the chip's samples at
// its own rate in, the sound device's samples out. The player's thread produces and converts the
// rate at once, with a variable-ratio resampler whose ratio the fill controller nudges, as the
// wall clock and the device's crystal drift apart; the device's callback only copies what is
// ready. (`retrace` itself lets the device be the clock: see device_clocked_show.h.)
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/sound/resampler.h"
#include "host/window/chip_rate.h"
#include "host/window/fill_control.h"
#include "host/window/sample_ring.h"

namespace host::window {

struct AudioPathConfig {
  double device_rate_hz = 48000;
  // Sound left over after each device callback: enough to ride out the player's steps (up to a
  // frame of 14.3 ms) and a few ms of scheduling jitter.
  double target_fill_s = 0.015;
  // Above this (after a stall the show catches up in a burst) the excess is dropped at once
  // instead of being played late.
  double max_fill_s = 0.060;
};

struct AudioCounters {
  uint64_t underruns = 0;        // device callbacks that ran out of sound mid-stream
  uint64_t overflow_skips = 0;   // times excess sound was dropped to restore the latency
  uint64_t dropped_samples = 0;  // converted sound that did not fit the ring
};

class AudioPath {
 public:
  static std::unique_ptr<AudioPath> Create(const AudioPathConfig& config, std::string& error);

  // The player's thread: the chip's next samples.
  void Produce(std::span<const int16_t> samples);
  // The device's thread: fills `out` completely (silence where sound is missing).
  void Consume(int16_t* out, size_t count);

  AudioCounters Counters() const;
  double CurrentRatio() const { return ratio_.load(std::memory_order_relaxed); }
  // Converted sound waiting for the device.
  double FillSeconds() const { return static_cast<double>(ring_.Size()) / config_.device_rate_hz; }

 private:
  AudioPath(const AudioPathConfig& config, std::unique_ptr<sound::Resampler> resampler);

  AudioPathConfig config_;
  SampleRing ring_;  // at the device's rate
  // The player's thread.
  std::unique_ptr<sound::Resampler> resampler_;
  double applied_ratio_;
  std::vector<int16_t> converted_;
  std::string error_;
  // The device's thread.
  FillControl control_;
  double nominal_ratio_;
  bool playing_ = false;  // false until the fill first reaches its target, and after an underrun
  // From the device's thread to the player's.
  std::atomic<double> ratio_;
  std::atomic<uint64_t> underruns_{0}, overflow_skips_{0}, dropped_samples_{0};
};

}  // namespace host::window
