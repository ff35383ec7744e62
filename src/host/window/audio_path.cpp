#include "host/window/audio_path.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace host::window {

namespace {
// One second of input: room for a catch-up burst before the excess is dropped.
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
      control_{kChipRateHz, config.target_fill_s * kChipRateHz},
      nominal_ratio_(kChipRateHz / config.device_rate_hz),
      ratio_(nominal_ratio_) {
  input_.reserve(4096);
  output_.reserve(8192);
}

void AudioPath::Produce(std::span<const int16_t> samples) {
  const size_t written = ring_.Write(samples.data(), samples.size());
  if (written < samples.size()) {
    dropped_samples_.fetch_add(samples.size() - written, std::memory_order_relaxed);
  }
}

void AudioPath::Consume(int16_t* out, size_t count) {
  const double target = control_.target_fill_samples;
  const double ratio = ratio_.load(std::memory_order_relaxed);
  if (!playing_) {
    // Start (or restart after an underrun) only with this callback's input plus the target
    // waiting, so the fill left behind is the target.
    if (static_cast<double>(ring_.Size()) < target + static_cast<double>(count) * ratio) {
      std::memset(out, 0, count * sizeof *out);
      return;
    }
    playing_ = true;
  }
  const size_t max_fill = static_cast<size_t>(config_.max_fill_s * kChipRateHz);
  if (ring_.Size() > max_fill) {
    ring_.Skip(ring_.Size() - max_fill / 2);
    control_.smoothed_fill_samples = -1;
    overflow_skips_.fetch_add(1, std::memory_order_relaxed);
  }

  while (output_.size() < count) {
    const size_t want =
        static_cast<size_t>(std::ceil(static_cast<double>(count - output_.size()) * ratio)) + 8;
    input_.resize(want);
    const size_t got = ring_.Read(input_.data(), want);
    if (got == 0) {
      underruns_.fetch_add(1, std::memory_order_relaxed);
      playing_ = false;
      break;
    }
    resampler_->Push({input_.data(), got}, output_, error_);
  }
  const size_t ready = std::min(count, output_.size());
  std::copy_n(output_.begin(), ready, out);
  std::memset(out + ready, 0, (count - ready) * sizeof *out);
  output_.erase(output_.begin(), output_.begin() + static_cast<ptrdiff_t>(ready));

  // What is left is the margin until the next callback: steer it to the target.
  const double next_ratio =
      nominal_ratio_ * (1 + RatioAdjustment(control_, static_cast<double>(ring_.Size())));
  ratio_.store(next_ratio, std::memory_order_relaxed);
  resampler_->SetRatio(next_ratio, count, error_);
}

AudioCounters AudioPath::Counters() const {
  return {underruns_.load(), overflow_skips_.load(), dropped_samples_.load()};
}

}  // namespace host::window
