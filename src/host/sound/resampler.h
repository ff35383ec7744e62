// The project's sample-rate converter: int16 in, int16 out, mono or interleaved stereo, streaming.
// A thin wrapper over libsoxr, which does the filtering; this class only owns the handle and the
// buffering.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "problem/problem.h"

namespace host::sound {

class Resampler {
 public:
  // A fixed-ratio converter at high quality (20-bit precision, linear phase). Single-threaded and
  // without dither, so the same input always gives the same output. Returns null with the problem
  // (its text only: the caller names the output) if soxr refuses the rates.
  // `channels` 2: interleaved frames of left and right, in and out.
  static std::unique_ptr<Resampler> CreateFixed(double input_rate_hz, double output_rate_hz,
                                                problem::Problem& problem, int channels = 1);

  // A variable-ratio converter for the live path, where the ratio is nudged to hold a device
  // buffer at its fill. Ratios are input rate / output rate; `max_ratio` bounds every later
  // SetRatio().
  static std::unique_ptr<Resampler> CreateVariable(double max_ratio, double initial_ratio,
                                                   problem::Problem& problem);

  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  // Variable-ratio converters only: moves to a new ratio over `slew_output_samples` (0 = at once).
  bool SetRatio(double ratio, size_t slew_output_samples, problem::Problem& problem);

  // Converts a chunk and appends whatever output is ready to `out`. The filter holds back some
  // output until later input (or Flush) arrives.
  bool Push(std::span<const int16_t> in, std::vector<int16_t>& out, problem::Problem& problem);

  // Ends the input and appends the rest of the output. The converter takes no input after this.
  bool Flush(std::vector<int16_t>& out, problem::Problem& problem);

  // Output samples that had to be clipped to the int16 range so far.
  uint64_t ClippedSamples() const;

 private:
  struct Handle;
  explicit Resampler(std::unique_ptr<Handle> handle);
  bool Run(const int16_t* in, size_t count, std::vector<int16_t>& out, problem::Problem& problem);

  std::unique_ptr<Handle> handle_;
  size_t channels_ = 1;
  bool variable_ = false;
  bool flushed_ = false;
};

}  // namespace host::sound
