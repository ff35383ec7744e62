// The two ROMs regenerated from their formulas, the DAC's number format, and the noise register.
#include <gtest/gtest.h>

#include <numeric>

#include "opl2/dac.h"
#include "opl2/noise.h"
#include "opl2/tables.h"

namespace opl2 {
namespace {

TEST(Roms, LogSineMatchesDecapsulatedContents) {
  const auto& ls = GetTables().log_sine;
  // Entry i is -256 * log2(sin((i + 0.5) * pi / 512)), rounded; the half step keeps the sine's
  // zero, whose logarithm is infinite, out of the table. For i = 0 that is 256 * 8.348 = 2137.
  EXPECT_EQ(ls[0], 2137);
  EXPECT_EQ(ls[1], 1731);
  EXPECT_EQ(ls[15], 869);  // 869.4997, the nearest entry to a rounding tie
  EXPECT_EQ(ls[128], 127);
  for (int i = 248; i < 256; ++i) EXPECT_EQ(ls[i], 0) << i;
  // The sum covers the entries that have no check of their own: a single wrong one shifts it.
  EXPECT_EQ(std::accumulate(ls.begin(), ls.end(), 0), 65406);
  for (int i = 1; i < 256; ++i) EXPECT_LE(ls[i], ls[i - 1]) << "not monotonic at " << i;
}

TEST(Roms, ExponentMatchesDecapsulatedContents) {
  const auto& ex = GetTables().exponent;
  // Entry i is 1024 * 2^(i / 256), rounded, so entry 128 is 1024 * sqrt(2) = 1448.
  EXPECT_EQ(ex[0], 1024);
  EXPECT_EQ(ex[128], 1448);
  EXPECT_EQ(ex[191], 1717);  // the nearest entry to a tie
  EXPECT_EQ(ex[255], 2042);
  EXPECT_EQ(std::accumulate(ex.begin(), ex.end(), 0), 377687);
}

// The shortcuts the sample loops take must equal the lookups they replace.
TEST(Lookups, SilentOutputIsTheFullAttenuationLookup) {
  const Tables& tables = GetTables();
  for (int waveform = 0; waveform < 4; ++waveform) {
    for (int phase = 0; phase < 1024; ++phase) {
      const int16_t silent = tables.silent_output[waveform][phase];
      EXPECT_EQ(silent, tables.operator_output[tables.waveform[waveform][phase] + kSilentExponent]);
      // Only the sine's negative half reads -1 (its complemented zero).
      EXPECT_EQ(silent, waveform == 0 && phase >= 512 ? -1 : 0) << waveform << " " << phase;
    }
  }
}

TEST(Lookups, StepsBeforeCountsTheLowerBits) {
  const auto& steps_before = GetTables().steps_before;
  for (uint32_t bits = 0; bits < 256; ++bits) {
    int below = 0;
    for (uint32_t j = 0; j < 8; ++j) {
      // The comparison comes before bit j is added, so the count takes in the bits strictly below
      // j: for bits = 6 it runs 0, 0, 1, 2 and stays at 2.
      EXPECT_EQ(steps_before[bits][j], below) << bits << " " << j;
      below += (bits >> j) & 1;
    }
  }
}

TEST(Dac, QuantisesToTenSignificantBits) {
  struct Case {
    int16_t y;
    int exponent;
    int16_t quantised;
  };
  // A sample becomes mantissa * 2^(exponent - 1) with the smallest exponent whose mantissa fits
  // -512..511. Dropped bits round down, not towards zero: 1001 gives 500 * 2 = 1000, but -1001
  // gives -501 * 2 = -1002.
  const Case cases[] = {{0, 1, 0},          {511, 1, 511},     {512, 2, 512},     {513, 2, 512},
                        {-512, 1, -512},    {-513, 2, -514},   {1001, 2, 1000},   {-1001, 2, -1002},
                        {4084, 4, 4080},    {-4085, 4, -4088}, {16447, 7, 16384}, {32767, 7, 32704},
                        {-32768, 7, -32768}};
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeForDac(c.y).exponent, c.exponent) << c.y;
    EXPECT_EQ(QuantiseForDac(c.y), c.quantised) << c.y;
  }
  for (int y = -512; y <= 511; ++y) ASSERT_EQ(QuantiseForDac(static_cast<int16_t>(y)), y);
  // y is an int because an int16_t could not go past 32767 to end the loop.
  for (int y = -32768; y <= 32767; ++y) {
    const DacWord word = EncodeForDac(static_cast<int16_t>(y));
    ASSERT_GE(word.mantissa, -512) << y;
    ASSERT_LE(word.mantissa, 511) << y;
    // The quantised value is the word the chip sends, as the DAC scales it.
    ASSERT_EQ(QuantiseForDac(static_cast<int16_t>(y)), word.mantissa * (1 << (word.exponent - 1)))
        << y;
  }
}

TEST(Noise, RegisterIsMaximalLength) {
  constexpr uint32_t kPeriod = (1u << 23) - 1;
  uint32_t noise = 1;
  // A first return to 1 after exactly 2^23 - 1 clocks means the register has passed through every
  // nonzero 23-bit value.
  for (uint32_t i = 1; i < kPeriod; ++i) {
    noise = ClockNoise(noise, 1);
    ASSERT_NE(noise, 1u) << "period " << i;
    ASSERT_LT(noise, 1u << 23);
  }
  EXPECT_EQ(ClockNoise(noise, 1), 1u);
}

TEST(Noise, BatchedClocksEqualSingleClocks) {
  uint32_t single = 0x5A5A5A;
  uint32_t batched = single;
  for (int count : {1, 9, 13, 3, 20, 2, 36}) {
    for (int i = 0; i < count; ++i) single = ClockNoise(single, 1);
    batched = ClockNoise(batched, count);
    ASSERT_EQ(batched, single) << count;
  }
}

TEST(Noise, JumpsEqualTheirClocks) {
  const Tables& tables = GetTables();
  // The order must match the first index of noise_jump: 0 for 36 clocks per sample, 1 for the
  // YM3812's 18. At level 8 a jump replaces 36 << 8 = 9216 clocks.
  const int clocks_per_sample[2] = {kNoiseClocksPerSample, kYm3812NoiseClocksPerSample};
  for (int mode = 0; mode < 2; ++mode) {
    for (int level = 0; level < 9; ++level) {
      for (uint32_t noise : {1u, 0x5A5A5Au, 0x7FFFFFu, 0x400000u, 0x123456u}) {
        ASSERT_EQ(ApplyNoiseJump(tables.noise_jump[mode][level], noise),
                  ClockNoise(noise, clocks_per_sample[mode] << level))
            << "mode " << mode << ", 2^" << level << " samples, from " << noise;
      }
    }
  }
}

}  // namespace
}  // namespace opl2
