#include "host/sound/resampler.h"

#include <soxr.h>

#include <utility>

namespace host::sound {

struct Resampler::Handle {
  soxr_t soxr = nullptr;
  ~Handle() {
    if (soxr) soxr_delete(soxr);
  }
};

namespace {

soxr_t Create(double input_rate, double output_rate, unsigned long quality_flags,
              problem::Problem& problem, unsigned channels = 1) {
  // Dither would draw on a random source and make renders differ from run to run.
  soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
  io.flags |= SOXR_NO_DITHER;
  // The chip's rate is no simple fraction of the device's: the high-precision clock keeps the
  // output length within a sample of the exact ratio even for long renders.
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, quality_flags);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_error_t failure = nullptr;
  soxr_t s = soxr_create(input_rate, output_rate, channels, &failure, &io, &quality, &runtime);
  if (!s || failure) {
    problem = {.text = std::string("resampler: ") + soxr_strerror(failure)};
    if (s) soxr_delete(s);
    return nullptr;
  }
  return s;
}

}  // namespace

Resampler::Resampler(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
Resampler::~Resampler() = default;

std::unique_ptr<Resampler> Resampler::CreateFixed(double input_rate_hz, double output_rate_hz,
                                                  problem::Problem& problem, int channels) {
  if (!(input_rate_hz > 0) || !(output_rate_hz > 0)) {
    problem = {.text = "resampler: rates must be positive"};
    return nullptr;
  }
  auto handle = std::make_unique<Handle>();
  handle->soxr = Create(input_rate_hz, output_rate_hz, SOXR_HI_PREC_CLOCK, problem,
                        static_cast<unsigned>(channels));
  if (!handle->soxr) return nullptr;
  auto resampler = std::unique_ptr<Resampler>(new Resampler(std::move(handle)));
  resampler->channels_ = static_cast<size_t>(channels);
  return resampler;
}

std::unique_ptr<Resampler> Resampler::CreateVariable(double max_ratio, double initial_ratio,
                                                     problem::Problem& problem) {
  if (!(max_ratio > 0) || !(initial_ratio > 0) || initial_ratio > max_ratio) {
    problem = {.text = "resampler: the ratio must be positive and at most the maximum ratio"};
    return nullptr;
  }
  auto handle = std::make_unique<Handle>();
  // soxr takes the largest ratio as the "rates" of a variable-ratio converter.
  handle->soxr = Create(max_ratio, 1.0, SOXR_VR, problem);
  if (!handle->soxr) return nullptr;
  auto resampler = std::unique_ptr<Resampler>(new Resampler(std::move(handle)));
  resampler->variable_ = true;
  if (!resampler->SetRatio(initial_ratio, 0, problem)) return nullptr;
  return resampler;
}

bool Resampler::SetRatio(double ratio, size_t slew_output_samples, problem::Problem& problem) {
  if (!variable_) {
    problem = {.text = "resampler: the ratio of a fixed-ratio converter cannot change"};
    return false;
  }
  if (const soxr_error_t failure = soxr_set_io_ratio(handle_->soxr, ratio, slew_output_samples)) {
    problem = {.text = std::string("resampler: ") + failure};
    return false;
  }
  return true;
}

bool Resampler::Run(const int16_t* in, size_t count, std::vector<int16_t>& out,
                    problem::Problem& problem) {
  // Output comes in blocks; soxr takes what input it can each call, so keep calling until the
  // input is used and a call leaves room in the output block. soxr counts frames.
  constexpr size_t kBlock = 4096;
  const size_t frames = count / channels_;
  size_t used = 0;
  for (;;) {
    const size_t at = out.size();
    out.resize(at + kBlock * channels_);
    size_t in_done = 0;
    size_t out_done = 0;
    const soxr_error_t failure =
        soxr_process(handle_->soxr, in ? in + used * channels_ : nullptr, in ? frames - used : 0,
                     &in_done, out.data() + at, kBlock, &out_done);
    out.resize(at + out_done * channels_);
    if (failure) {
      problem = {.text = std::string("resampler: ") + failure};
      return false;
    }
    used += in_done;
    if (in != nullptr ? used == frames && out_done < kBlock : out_done == 0) return true;
  }
}

bool Resampler::Push(std::span<const int16_t> in, std::vector<int16_t>& out,
                     problem::Problem& problem) {
  if (flushed_) {
    problem = {.text = "resampler: input after the end"};
    return false;
  }
  if (in.empty()) return true;
  return Run(in.data(), in.size(), out, problem);
}

bool Resampler::Flush(std::vector<int16_t>& out, problem::Problem& problem) {
  if (flushed_) return true;
  flushed_ = true;
  return Run(nullptr, 0, out, problem);
}

uint64_t Resampler::ClippedSamples() const {
  const size_t* clips = soxr_num_clips(handle_->soxr);
  return clips ? *clips : 0;
}

}  // namespace host::sound
