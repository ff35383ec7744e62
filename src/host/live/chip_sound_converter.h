// The chip's sound at the sound device's rate: soxr's fixed-ratio converter (3,579,545 / 72 Hz to
// the device's rate), with the converted samples kept until the device takes them. The ratio
// never changes: the device's own demand is the show's clock, so nothing can drift apart.
#pragma once

#include <soxr.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pc/schedule.h"

namespace host::live {

class ChipSoundConverter {
 public:
  // Null with soxr's reason if it refuses the rate. `chip_rate_hz`: a chip at another clock than
  // the PC's 3,579,545 Hz (a chip log's) makes clock / 72 samples a second.
  // `channels` 2: interleaved frames of left and right, in and out.
  static std::unique_ptr<ChipSoundConverter> Create(double device_rate_hz, std::string& error,
                                                    double chip_rate_hz = pc::kOplSampleRateHz,
                                                    int channels = 1);
  ~ChipSoundConverter();
  ChipSoundConverter(const ChipSoundConverter&) = delete;
  ChipSoundConverter& operator=(const ChipSoundConverter&) = delete;

  // The chip's next samples (values, interleaved by Channels()).
  void Push(std::span<const int16_t> chip_samples);
  int Channels() const { return static_cast<int>(channels_); }
  // The end of the chip's sound: what soxr still holds comes out.
  void Flush();
  // Takes up to `count` converted values, oldest first; returns how many it took.
  size_t Take(int16_t* out, size_t count);
  size_t Waiting() const { return converted_.size() - taken_; }

  // soxr works in blocks: a converted sample becomes available only some time after the chip's
  // sample of the same moment went in. The show's sound must be made this far ahead of what the
  // device takes for each callback to find its sound ready. Measured when the converter is made,
  // as it depends on the rate: about 4.5 ms at 44.1 and 48 kHz, margin included (soxr's default
  // filter and transform sizes would make it 19 ms).
  int64_t LeadNs() const { return lead_ns_; }

 private:
  ChipSoundConverter(soxr_t soxr, int64_t lead_ns, size_t channels)
      : soxr_(soxr), lead_ns_(lead_ns), channels_(channels) {}

  soxr_t soxr_;
  int64_t lead_ns_;
  size_t channels_;
  std::vector<int16_t> converted_;  // [taken_, size) waits for the device
  size_t taken_ = 0;
};

}  // namespace host::live
