/*
 * Trims, fades and pads chip samples to a set number of frames on their way into a WAV file.
 * Append hands them to Put directly in native mode and through the resampler otherwise; Put cuts
 * and fades by the writer's own frame count. Finish drains the resampler, sends any missing
 * silence through the same Put and closes the file. Open has to come before SetLength, because it
 * chooses the rate that turns durations into frames.
 */
#include "host/sound/wav_output.h"

#include <algorithm>
#include <cmath>

#include "host/console/output_file.h"

namespace host::sound {

// Passes the resampler's verdict through and adds the file name on failure, since the resampler
// reports text only.
bool WavOutput::Resampled(bool done, problem::Problem& problem) const {
  if (!done) problem.file = console::OutputName(path_);
  return done;
}

bool WavOutput::Open(const std::string& path, bool native_rate, problem::Problem& problem,
                     double chip_rate_hz, int channels) {
  path_ = path;
  native_ = native_rate;
  chip_rate_hz_ = chip_rate_hz;
  rate_hz_ = native_ ? static_cast<uint32_t>(std::lround(chip_rate_hz)) : kOutputRateHz;
  if (!native_) {
    resampler_ = Resampler::CreateFixed(chip_rate_hz, kOutputRateHz, problem, channels);
    if (!Resampled(resampler_ != nullptr, problem)) return false;
  }
  return wav_.Open(path, RateHz(), problem, channels);
}

void WavOutput::SetLength(int64_t duration_ns, int64_t fade_ns) {
  // Native files hold the chip's own samples, whose rate the header can only round.
  const double rate = native_ ? chip_rate_hz_ : rate_hz_;
  length_ = SamplesFor(duration_ns, rate);
  // A fade longer than the sound is cut to it and so starts at frame 0.
  const uint64_t fade = std::min(length_, SamplesFor(fade_ns, rate));
  fade_from_ = fade > 0 ? length_ - fade : UINT64_MAX;
}

bool WavOutput::Put(std::span<const int16_t> samples, problem::Problem& problem) {
  const auto channels = static_cast<uint64_t>(wav_.Channels());
  const uint64_t done = wav_.FrameCount();
  // Surplus samples count as success, so a render that overruns the length need not stop.
  if (done >= length_) return true;
  samples = samples.first(
      static_cast<size_t>(std::min<uint64_t>(samples.size(), (length_ - done) * channels)));
  if (fade_from_ == UINT64_MAX || done + samples.size() / channels <= fade_from_)
    return wav_.Append(samples, problem);
  // Linear to zero over the fade: gain (length − n) / fade at frame n.
  converted_.assign(samples.begin(), samples.end());
  // With a length of 10 and a fade of 4, frames 6 to 9 get gains 1, 3/4, 1/2 and 1/4.
  const double fade = static_cast<double>(length_ - fade_from_);
  for (size_t i = 0; i < converted_.size(); ++i) {
    // Both samples of a stereo frame share n, and so the same gain.
    const uint64_t n = done + i / channels;
    if (n < fade_from_) continue;
    converted_[i] = static_cast<int16_t>(
        std::lround(converted_[i] * (static_cast<double>(length_ - n) / fade)));
  }
  return wav_.Append(converted_, problem);
}

bool WavOutput::Append(std::span<const int16_t> chip_samples, problem::Problem& problem) {
  if (native_) return Put(chip_samples, problem);
  // Push appends, so the previous chunk has to go first or it would be written twice.
  resampled_.clear();
  return Resampled(resampler_->Push(chip_samples, resampled_, problem), problem) &&
         Put(resampled_, problem);
}

bool WavOutput::Finish(problem::Problem& problem) {
  std::vector<int16_t> out;
  if (!native_ && (!Resampled(resampler_->Flush(out, problem), problem) || !Put(out, problem))) {
    wav_.Abandon();
    problem.text += host::console::kNotWritten;
    return false;
  }
  if (length_ != UINT64_MAX && wav_.FrameCount() < length_) {
    const std::vector<int16_t> silence(
        static_cast<size_t>((length_ - wav_.FrameCount()) * static_cast<uint64_t>(wav_.Channels())),
        0);
    if (!Put(silence, problem)) {
      wav_.Abandon();
      problem.text += host::console::kNotWritten;
      return false;
    }
  }
  return wav_.Close(problem);
}

}  // namespace host::sound
