#include "host/sound/wav_output.h"

#include <algorithm>
#include <cmath>

#include "host/console/output_file.h"

namespace host::sound {

bool WavOutput::Open(const std::string& path, bool native_rate, std::string& error,
                     double chip_rate_hz, int channels) {
  native_ = native_rate;
  chip_rate_hz_ = chip_rate_hz;
  rate_hz_ = native_ ? static_cast<uint32_t>(std::lround(chip_rate_hz)) : kOutputRateHz;
  if (!native_) {
    resampler_ = Resampler::CreateFixed(chip_rate_hz, kOutputRateHz, error, channels);
    if (!resampler_) return false;
  }
  return wav_.Open(path, RateHz(), error, channels);
}

void WavOutput::SetLength(int64_t duration_ns, int64_t fade_ns) {
  // Native files hold the chip's own samples, whose rate the header can only round.
  const double rate = native_ ? chip_rate_hz_ : rate_hz_;
  length_ = SamplesFor(duration_ns, rate);
  const uint64_t fade = std::min(length_, SamplesFor(fade_ns, rate));
  fade_from_ = fade > 0 ? length_ - fade : UINT64_MAX;
}

bool WavOutput::Put(std::span<const int16_t> samples, std::string& error) {
  const auto channels = static_cast<uint64_t>(wav_.Channels());
  const uint64_t done = wav_.FrameCount();
  if (done >= length_) return true;
  samples = samples.first(
      static_cast<size_t>(std::min<uint64_t>(samples.size(), (length_ - done) * channels)));
  if (fade_from_ == UINT64_MAX || done + samples.size() / channels <= fade_from_)
    return wav_.Append(samples, error);
  // Linear to zero over the fade: gain (length − n) / fade at frame n.
  converted_.assign(samples.begin(), samples.end());
  const double fade = static_cast<double>(length_ - fade_from_);
  for (size_t i = 0; i < converted_.size(); ++i) {
    const uint64_t n = done + i / channels;
    if (n < fade_from_) continue;
    converted_[i] = static_cast<int16_t>(
        std::lround(converted_[i] * (static_cast<double>(length_ - n) / fade)));
  }
  return wav_.Append(converted_, error);
}

bool WavOutput::Append(std::span<const int16_t> chip_samples, std::string& error) {
  if (native_) return Put(chip_samples, error);
  resampled_.clear();
  return resampler_->Push(chip_samples, resampled_, error) && Put(resampled_, error);
}

bool WavOutput::Finish(std::string& error) {
  std::vector<int16_t> out;
  if (!native_ && (!resampler_->Flush(out, error) || !Put(out, error))) {
    wav_.Abandon();
    error += host::console::kNotWritten;
    return false;
  }
  if (length_ != UINT64_MAX && wav_.FrameCount() < length_) {
    const std::vector<int16_t> silence(
        static_cast<size_t>((length_ - wav_.FrameCount()) * static_cast<uint64_t>(wav_.Channels())),
        0);
    if (!Put(silence, error)) {
      wav_.Abandon();
      error += host::console::kNotWritten;
      return false;
    }
  }
  return wav_.Close(error);
}

}  // namespace host::sound
