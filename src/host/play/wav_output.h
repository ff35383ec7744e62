// Where rendered chip samples go when writing a file: straight into a WAV at the chip's own rate,
// or through the resampler to kOutputRateHz first. Shared by every kind of input.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/sound/resampler.h"
#include "host/sound/wav_writer.h"

namespace host::play {

inline constexpr uint32_t kOutputRateHz = 48000;
// The chip's exact rate, 3,579,545 / 72 Hz.
inline constexpr double kChipRateHz = 3579545.0 / 72.0;
// A WAV header holds whole hertz: native files are labelled with the nearest, 49,716 Hz.
inline constexpr uint32_t kChipRateRoundedHz = 49716;

class WavOutput {
 public:
  bool Open(const std::string& path, bool native_rate, std::string& error);
  bool Append(std::span<const int16_t> chip_samples, std::string& error);
  // Flushes the resampler and puts the file in place; on failure the message ends in
  // " (not written)".
  bool Finish(std::string& error);
  void Abandon() { wav_.Abandon(); }  // after a failure: given up, an earlier file left alone

  uint32_t RateHz() const { return native_ ? kChipRateRoundedHz : kOutputRateHz; }
  uint64_t SamplesWritten() const { return wav_.SampleCount(); }

 private:
  bool native_ = false;
  sound::WavWriter wav_;
  std::unique_ptr<sound::Resampler> resampler_;
  std::vector<int16_t> converted_;
};

}  // namespace host::play
