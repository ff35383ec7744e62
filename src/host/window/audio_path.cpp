#include "host/window/audio_path.h"

#include <algorithm>
#include <cstring>

namespace host::window {

namespace {
// More than a second of sound: room for a catch-up burst before the excess is dropped.
constexpr size_t kRingSamples = 65536;
// Bound on the ratio nudges, with room to spare, so soxr can size its filter once.
constexpr double kMaxRatioHeadroom = 1.05;
}  // namespace

std::unique_ptr<AudioPath> AudioPath::Create(const AudioPathConfig& config, std::string& error) {
  const double nominal = kChipRateHz / config.device_rate_hz;
  auto resampler = sound::Resampler::CreateVariable(nominal * kMaxRatioHeadroom, nominal, error);
  if (!resampler) return nullptr;
  return std::unique_ptr<AudioPath>(new AudioPath(config, std::move(resampler)));
}

AudioPath::AudioPath(const AudioPathConfig& config, std::unique_ptr<sound::Resampler> resampler)
    : config_(config),
      ring_(kRingSamples),
      resampler_(std::move(resampler)),
      applied_ratio_(kChipRateHz / config.device_rate_hz),
      control_{config.device_rate_hz, config.target_fill_s * config.device_rate_hz},
      nominal_ratio_(kChipRateHz / config.device_rate_hz),
      ratio_(nominal_ratio_) {
  converted_.reserve(8192);
}

void AudioPath::Produce(std::span<const int16_t> samples) {
  if (samples.empty()) return;
  const double ratio = ratio_.load(std::memory_order_relaxed);
  if (ratio != applied_ratio_) {
    // Glided over this chunk's output, so the nudge makes no click.
    const auto slew = static_cast<size_t>(static_cast<double>(samples.size()) / ratio);
    resampler_->SetRatio(ratio, slew, error_);
    applied_ratio_ = ratio;
  }
  converted_.clear();
  resampler_->Push(samples, converted_, error_);
  const size_t written = ring_.Write(converted_.data(), converted_.size());
  if (written < converted_.size()) {
    dropped_samples_.fetch_add(converted_.size() - written, std::memory_order_relaxed);
  }
}

void AudioPath::Consume(int16_t* out, size_t count) {
  const double target = control_.target_fill_samples;
  if (!playing_) {
    // Start (or restart after an underrun) only with this callback's sound plus the target
    // waiting, so the fill left behind is the target.
    if (static_cast<double>(ring_.Size()) < target + static_cast<double>(count)) {
      std::memset(out, 0, count * sizeof *out);
      return;
    }
    playing_ = true;
  }
  const auto max_fill = static_cast<size_t>(config_.max_fill_s * config_.device_rate_hz);
  if (ring_.Size() > max_fill) {
    ring_.Skip(ring_.Size() - max_fill / 2);
    control_.smoothed_fill_samples = -1;
    overflow_skips_.fetch_add(1, std::memory_order_relaxed);
  }

  const size_t got = ring_.Read(out, count);
  if (got < count) {
    std::memset(out + got, 0, (count - got) * sizeof *out);
    underruns_.fetch_add(1, std::memory_order_relaxed);
    playing_ = false;
  }

  // What is left is the margin until the next callback: steer it to the target.
  const double next_ratio =
      nominal_ratio_ * (1 + RatioAdjustment(control_, static_cast<double>(ring_.Size())));
  ratio_.store(next_ratio, std::memory_order_relaxed);
}

AudioCounters AudioPath::Counters() const {
  return {underruns_.load(), overflow_skips_.load(), dropped_samples_.load()};
}

}  // namespace host::window
