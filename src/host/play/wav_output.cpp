/*
 * Writes chip samples straight into the WAV, or through the resampler first, with converted_ as a
 * buffer emptied before each use. Open must come first, since it creates the resampler that Append
 * and Finish use.
 */
#include "host/play/wav_output.h"

#include "host/console/output_file.h"

namespace host::play {

bool WavOutput::Open(const std::string& path, bool native_rate, std::string& error) {
  native_ = native_rate;
  if (!native_) {
    resampler_ = sound::Resampler::CreateFixed(kChipRateHz, kOutputRateHz, error);
    if (!resampler_) return false;
  }
  return wav_.Open(path, RateHz(), error);
}

bool WavOutput::Append(std::span<const int16_t> chip_samples, std::string& error) {
  if (native_) return wav_.Append(chip_samples, error);
  converted_.clear();
  return resampler_->Push(chip_samples, converted_, error) && wav_.Append(converted_, error);
}

bool WavOutput::Finish(std::string& error) {
  if (!native_) {
    converted_.clear();
    // The resampler may still hold the last samples, so they go in before Close.
    if (!resampler_->Flush(converted_, error) || !wav_.Append(converted_, error)) {
      wav_.Abandon();
      error += kNotWritten;
      return false;
    }
  }
  return wav_.Close(error);
}

}  // namespace host::play
