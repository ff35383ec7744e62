// The live sound path: the chip's samples at its own rate in, the sound device's samples out.
// The show's thread produces and converts the rate at once, with a variable-ratio resampler
// whose ratio the fill controller nudges; the device's callback only copies what is ready, so it
// costs next to nothing on a thread that wakes a hundred times a second.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "host/sound/resampler.h"
#include "host/window/fill_control.h"
#include "host/window/sample_ring.h"

namespace host::window {

// The FM chip's output rate: its 3,579,545 Hz crystal divided by 72.
inline constexpr double kChipRateHz = 3'579'545.0 / 72.0;

struct AudioPathConfig {
  double device_rate_hz = 48000;
  // Sound left over after each device callback: enough to ride out the show's overshoot past
  // each callback's stretch (up to the next moment, at most a frame of 14.3 ms) and a few ms of
  // scheduling jitter. As the show makes its sound ahead, this keeps the delay from a moment of
  // the show to the device's output near 27 ms.
  double target_fill_s = 0.015;
  // Above this (after a stall the show catches up in a burst) the excess is dropped at once
  // instead of being played late.
  double max_fill_s = 0.060;
};

// The device's last callback, as the show's thread sees it: which one it was, and the wall time
// (WallNowNs) the next one is due, when the sound just taken will have been played.
struct DeviceDemand {
  uint64_t callbacks = 0;        // device callbacks so far
  int64_t next_callback_ns = 0;  // 0 before the first
};

struct AudioCounters {
  uint64_t underruns = 0;        // device callbacks that ran out of sound mid-stream
  uint64_t overflow_skips = 0;   // times excess sound was dropped to restore the latency
  uint64_t dropped_samples = 0;  // converted sound that did not fit the ring
};

class AudioPath {
 public:
  static std::unique_ptr<AudioPath> Create(const AudioPathConfig& config, std::string& error);

  // The show's thread: the chip's next samples.
  void Produce(std::span<const int16_t> samples);
  // The device's thread: fills `out` completely (silence where sound is missing).
  void Consume(int16_t* out, size_t count);

  // The show's thread, to run in step with the device: the last callback, and a wait for the
  // one after `seen` (false if `deadline_ns` on the wall clock came first).
  DeviceDemand Demand();
  bool WaitForCallbackAfter(const DeviceDemand& seen, int64_t deadline_ns);

  AudioCounters Counters() const;
  double CurrentRatio() const { return ratio_.load(std::memory_order_relaxed); }
  // Converted sound waiting for the device.
  double FillSeconds() const { return static_cast<double>(ring_.Size()) / config_.device_rate_hz; }

 private:
  AudioPath(const AudioPathConfig& config, std::unique_ptr<sound::Resampler> resampler);

  AudioPathConfig config_;
  SampleRing ring_;  // at the device's rate
  // The show's thread.
  std::unique_ptr<sound::Resampler> resampler_;
  double applied_ratio_;
  std::vector<int16_t> converted_;
  std::string error_;
  // The device's thread.
  FillControl control_;
  double nominal_ratio_;
  bool playing_ = false;  // false until the fill first reaches its target, and after an underrun
  // From the device's thread to the show's.
  std::atomic<double> ratio_;
  std::atomic<uint64_t> underruns_{0}, overflow_skips_{0}, dropped_samples_{0};
  std::mutex demand_mutex_;
  std::condition_variable demand_changed_;
  DeviceDemand demand_;
};

}  // namespace host::window
