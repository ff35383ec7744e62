// Where rendered chip samples go when writing a WAV file: straight in at the chip's own rate, or
// through the resampler to kOutputRateHz first, exactly as long as asked. Shared by retrace-play's
// renders of every kind of input and retrace-record's capture.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/sound/output_limits.h"
#include "host/sound/resampler.h"
#include "host/sound/wav_writer.h"
#include "pc/schedule.h"

namespace host::sound {

inline constexpr uint32_t kOutputRateHz = 48000;

class WavOutput {
 public:
  // `chip_rate_hz`: the rate the samples come at (a chip's clock / 72); `channels` 2: frames of
  // left and right, in and out.
  // A problem of the resampler names the file too.
  bool Open(const std::string& path, bool native_rate, problem::Problem& problem,
            double chip_rate_hz = pc::kOplSampleRateHz, int channels = 1);
  // The file holds exactly `duration_ns` of sound, to the sample: what the render makes past it
  // is cut, what it lacks (the resampler's lead) is silence. With `fade_ns`, the last stretch of
  // that length fades out to silence.
  void SetLength(int64_t duration_ns, int64_t fade_ns = 0);
  bool Append(std::span<const int16_t> chip_samples, problem::Problem& problem);
  // Flushes the resampler and puts the file in place; on failure the problem's text ends in
  // " (not written)".
  bool Finish(problem::Problem& problem);
  void Abandon() { wav_.Abandon(); }  // after a failure: given up, an earlier file left alone

  uint32_t RateHz() const { return rate_hz_; }
  uint64_t SamplesWritten() const { return wav_.FrameCount(); }  // frames
  int Channels() const { return wav_.Channels(); }

 private:
  bool native_ = false;
  double chip_rate_hz_ = pc::kOplSampleRateHz;
  uint32_t rate_hz_ = kOutputRateHz;
  uint64_t length_ = UINT64_MAX;  // frames at RateHz()
  uint64_t fade_from_ = UINT64_MAX;
  WavWriter wav_;
  std::unique_ptr<Resampler> resampler_;
  std::vector<int16_t> resampled_, converted_;
  std::string path_;
  bool Put(std::span<const int16_t> samples, problem::Problem& problem);
  // The resampler's refusal, as the file's problem.
  bool Resampled(bool done, problem::Problem& problem) const;
};

}  // namespace host::sound
