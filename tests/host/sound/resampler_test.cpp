#include "host/sound/resampler.h"
#include "pc/schedule.h"
#include "support/problem_print.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace host::sound {
namespace {

constexpr double kOutRateHz = 48000;

std::vector<int16_t> Sine(double frequency_hz, double amplitude, double rate_hz, size_t count) {
  std::vector<int16_t> s(count);
  for (size_t i = 0; i < count; ++i)
    s[i] = static_cast<int16_t>(
        std::lround(amplitude * std::sin(2 * std::numbers::pi * frequency_hz * i / rate_hz)));
  return s;
}

// Pushes `in` in chunks of the given sizes (cycled), then flushes.
std::vector<int16_t> Convert(Resampler& r, const std::vector<int16_t>& in,
                             const std::vector<size_t>& chunks) {
  std::vector<int16_t> out;
  problem::Problem error;
  size_t at = 0;
  for (size_t k = 0; at < in.size(); ++k) {
    const size_t n = std::min(chunks[k % chunks.size()], in.size() - at);
    EXPECT_TRUE(r.Push(std::span<const int16_t>(in.data() + at, n), out, error)) << error;
    at += n;
  }
  EXPECT_TRUE(r.Flush(out, error)) << error;
  return out;
}

TEST(Resampler, ChipRateSineComesOutAt48kHzUnchangedAndInTime) {
  problem::Problem error;
  auto r = Resampler::CreateFixed(pc::kOplSampleRateHz, kOutRateHz, error);
  ASSERT_TRUE(r) << error;
  const double f_hz = 1000.0, amplitude = 12000.0;
  const size_t in_count = 2 * 49716;
  const std::vector<int16_t> out =
      Convert(*r, Sine(f_hz, amplitude, pc::kOplSampleRateHz, in_count), {1000, 4097, 1, 333});

  // Length follows the ratio of the rates.
  const double expected_length = in_count * kOutRateHz / pc::kOplSampleRateHz;
  EXPECT_NEAR(static_cast<double>(out.size()), expected_length, 1.0);

  // Away from the ends (where the filter sees the cut), every output sample is the same sine
  // sampled at 48 kHz: same frequency, amplitude and phase, so the converter's delay is
  // compensated too. A frequency off by 0.01% would drift by 4 samples' worth of amplitude here.
  const std::vector<int16_t> ideal = Sine(f_hz, amplitude, kOutRateHz, out.size());
  double worst = 0, sum_squares = 0;
  size_t counted = 0;
  for (size_t i = 2000; i + 2000 < out.size(); ++i) {
    worst = std::max(worst, std::abs(static_cast<double>(out[i]) - ideal[i]));
    sum_squares += static_cast<double>(out[i]) * out[i];
    ++counted;
  }
  EXPECT_LT(worst, 4.0);
  EXPECT_NEAR(std::sqrt(sum_squares / counted) * std::sqrt(2.0), amplitude, amplitude * 0.002);
}

TEST(Resampler, SameInputSameOutputWhateverTheChunking) {
  problem::Problem error;
  const std::vector<int16_t> in = Sine(3000, 20000, pc::kOplSampleRateHz, 30000);
  auto a = Resampler::CreateFixed(pc::kOplSampleRateHz, kOutRateHz, error);
  auto b = Resampler::CreateFixed(pc::kOplSampleRateHz, kOutRateHz, error);
  ASSERT_TRUE(a && b) << error;
  const std::vector<int16_t> whole = Convert(*a, in, {in.size()});
  const std::vector<int16_t> pieces = Convert(*b, in, {7, 1500, 64});
  EXPECT_EQ(whole, pieces);
}

TEST(Resampler, FullScaleSquareIsClippedNotWrapped) {
  // A square wave overshoots after filtering: the output must saturate at the rails. Wrapping
  // around would show as a lone sample at the opposite extreme between two at the rail.
  std::vector<int16_t> in(40000);
  for (size_t i = 0; i < in.size(); ++i) in[i] = (i / 500) % 2 ? 32767 : -32768;
  problem::Problem error;
  auto r = Resampler::CreateFixed(pc::kOplSampleRateHz, kOutRateHz, error);
  ASSERT_TRUE(r) << error;
  const std::vector<int16_t> out = Convert(*r, in, {4096});
  EXPECT_GT(r->ClippedSamples(), 0u);
  size_t clipped_at_rail = 0, spikes = 0;
  for (size_t i = 1; i + 1 < out.size(); ++i) {
    if (out[i] == 32767 || out[i] == -32768) ++clipped_at_rail;
    const bool high_around = out[i - 1] > 16000 && out[i + 1] > 16000;
    const bool low_around = out[i - 1] < -16000 && out[i + 1] < -16000;
    if ((high_around && out[i] < 0) || (low_around && out[i] > 0)) ++spikes;
  }
  EXPECT_GT(clipped_at_rail, 0u);
  EXPECT_EQ(spikes, 0u);
}

TEST(Resampler, RefusesBadUse) {
  problem::Problem error;
  EXPECT_FALSE(Resampler::CreateFixed(0, kOutRateHz, error));
  EXPECT_FALSE(Resampler::CreateVariable(1.0, 2.0, error));  // above its own maximum
  auto r = Resampler::CreateFixed(pc::kOplSampleRateHz, kOutRateHz, error);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->SetRatio(1.01, 0, error));
  std::vector<int16_t> out;
  ASSERT_TRUE(r->Flush(out, error));
  const int16_t one[] = {1};
  EXPECT_FALSE(r->Push(one, out, error));
}

TEST(Resampler, VariableRatioFollowsTheRatioItIsGiven) {
  problem::Problem error;
  const double nominal = pc::kOplSampleRateHz / kOutRateHz;
  auto r = Resampler::CreateVariable(nominal * 1.05, nominal, error);
  ASSERT_TRUE(r) << error;
  const std::vector<int16_t> in = Sine(1000, 10000, pc::kOplSampleRateHz, 49716);
  std::vector<int16_t> out;
  ASSERT_TRUE(r->Push(in, out, error)) << error;
  const size_t at_nominal = out.size();
  // One second of input gives about 48,000 samples (less what the filter still holds).
  EXPECT_NEAR(static_cast<double>(at_nominal), 48000, 1000);

  // Two per cent faster input consumption: fewer output samples for the same input.
  ASSERT_TRUE(r->SetRatio(nominal * 1.02, 0, error)) << error;
  out.clear();
  ASSERT_TRUE(r->Push(in, out, error)) << error;
  EXPECT_NEAR(static_cast<double>(out.size()), 48000 / 1.02, 600);
  EXPECT_LT(out.size(), at_nominal);
  ASSERT_TRUE(r->Flush(out, error)) << error;
}

}  // namespace
}  // namespace host::sound
