// The phase generator: increments, pitch measured from the output, restarts and vibrato.
#include <gtest/gtest.h>

#include "chip_fixture.h"

namespace opl2 {
namespace {

using testing::kCarrier0;
using testing::LoneCarrier;
using testing::Render;

constexpr double kSampleRateHz = 3579545.0 / 72.0;

// Phase advance of channel 0's carrier over one sample, in 2^-19 cycles.
uint32_t MeasuredIncrement(Chip& chip) {
  const uint32_t before = chip.operators[kCarrier0].phase;
  testing::Skip(chip, 1);
  return (chip.operators[kCarrier0].phase - before) & 0x7FFFF;
}

TEST(PhaseIncrement, FollowsFNumberBlockAndMultiplier) {
  struct Case {
    uint16_t f_number;
    uint8_t block;
    uint8_t mult;
    uint32_t increment;
  };
  const Case cases[] = {
      {0x241, 4, 1, 4616},   {0x241, 4, 0, 2308},   {0x241, 4, 2, 9232},   {0x241, 4, 15, 69240},
      {0x241, 4, 10, 46160}, {0x241, 4, 11, 46160}, {0x241, 4, 12, 55392}, {0x241, 4, 13, 55392},
      {0x241, 4, 14, 69240}, {0x001, 0, 1, 0},      {0x001, 1, 1, 1},      {0x3FF, 7, 15, 982080},
      {0x003, 0, 0, 0},  // block 0 drops the F-number LSB, then MULT 0 halves with truncation
      {0x003, 1, 0, 1},
  };
  for (const Case& c : cases) {
    Chip chip = LoneCarrier(c.f_number, c.block);
    WriteRegister(chip, 0x23, static_cast<uint8_t>(0x20 | c.mult));
    testing::Skip(chip, 2);  // past the restart
    EXPECT_EQ(chip.operators[kCarrier0].phase_increment[0], c.increment);
    // More than one cycle per sample aliases in the 19-bit accumulator.
    EXPECT_EQ(MeasuredIncrement(chip), c.increment & 0x7FFFF)
        << "F " << c.f_number << " block " << int(c.block) << " MULT " << int(c.mult);
  }
}

// Frequency from rising zero crossings of the output, over a few seconds of samples.
double MeasuredFrequencyHz(Chip& chip, size_t samples) {
  const std::vector<int16_t> out = Render(chip, samples);
  long first = -1, last = -1, crossings = 0;
  for (size_t i = 2; i < out.size(); ++i) {
    if (out[i - 1] < 0 && out[i] >= 0) {
      if (first < 0) first = static_cast<long>(i);
      last = static_cast<long>(i);
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return (crossings - 1) * kSampleRateHz / static_cast<double>(last - first);
}

TEST(Pitch, MatchesFNumberTimesBlockTimesMultiplier) {
  struct Case {
    uint16_t f_number;
    uint8_t block;
    uint8_t mult;
    double hz;
  };
  const Case cases[] = {{0x241, 4, 1, 437.715},  {0x241, 4, 0, 218.857}, {0x241, 4, 2, 875.430},
                        {0x241, 4, 15, 6565.72}, {0x159, 3, 1, 130.858}, {0x2AE, 5, 1, 1040.80},
                        {0x200, 0, 1, 24.275}};
  for (const Case& c : cases) {
    Chip chip = LoneCarrier(c.f_number, c.block);
    WriteRegister(chip, 0x23, static_cast<uint8_t>(0x20 | c.mult));
    EXPECT_NEAR(MeasuredFrequencyHz(chip, 150000), c.hz, c.hz * 0.002)
        << "F " << c.f_number << " block " << int(c.block) << " MULT " << int(c.mult);
  }
}

TEST(Restart, PhaseRestartsAtTheIncrementNotAtZero) {
  Chip chip = LoneCarrier(0x241, 4);
  testing::Skip(chip, 1000);
  WriteRegister(chip, 0xB0, 0x12);  // key off, seen for one sample
  testing::Skip(chip, 1);
  WriteRegister(chip, 0xB0, 0x32);
  const uint32_t old_phase = chip.operators[kCarrier0].phase >> 9;
  std::vector<uint32_t> phases;
  for (int i = 0; i < 5; ++i) {
    phases.push_back(chip.operators[kCarrier0].phase >> 9);
    testing::Skip(chip, 1);
  }
  EXPECT_EQ(phases, (std::vector<uint32_t>{old_phase, 9, 18, 27, 36}));
}

TEST(Restart, KeyOffAndOnBeforeTheSameSampleIsNeverSeen) {
  Chip played = LoneCarrier(0x241, 4);
  WriteRegister(played, 0x83, 0x07);  // a release rate, so a seen key-off would show
  Chip untouched = played;
  testing::Skip(played, 1000);
  testing::Skip(untouched, 1000);
  WriteRegister(played, 0xB0, 0x12);
  WriteRegister(played, 0xB0, 0x32);
  EXPECT_EQ(Render(played, 2000), Render(untouched, 2000));
  EXPECT_EQ(played.operators[kCarrier0].phase, untouched.operators[kCarrier0].phase);
}

TEST(Restart, RewritingKeyOnWhileHeldDoesNothing) {
  Chip played = LoneCarrier(0x241, 4);
  Chip untouched = played;
  testing::Skip(played, 500);
  testing::Skip(untouched, 500);
  WriteRegister(played, 0xB0, 0x32);
  EXPECT_EQ(Render(played, 500), Render(untouched, 500));
}

TEST(Vibrato, StaircaseOfTheTopThreeFNumberBits) {
  // F = 0x241: r = 4. Each position lasts 1024 samples, starting at sample 0.
  const uint32_t deep[8] = {4616, 4632, 4648, 4632, 4616, 4600, 4584, 4600};     // F' 577..573
  const uint32_t shallow[8] = {4616, 4624, 4632, 4624, 4616, 4608, 4600, 4608};  // offsets +-2
  for (bool is_deep : {true, false}) {
    Chip chip = LoneCarrier(0x241, 4);
    WriteRegister(chip, 0x23, 0x61);  // VIB on
    if (is_deep) WriteRegister(chip, 0xBD, 0x40);
    testing::Skip(chip, 1);  // the restart sample
    for (int cycle = 0; cycle < 2; ++cycle) {
      for (int position = 0; position < 8; ++position) {
        // Sample within the position: n = 8192 cycle + 1024 position + 100.
        const uint64_t target = 8192u * cycle + 1024u * position + 100;
        testing::Skip(chip, target - chip.sample_index);
        EXPECT_EQ(MeasuredIncrement(chip), (is_deep ? deep : shallow)[position])
            << (is_deep ? "deep" : "shallow") << " position " << position;
      }
    }
  }
}

TEST(Vibrato, PeriodIs8192Samples) {
  // Watch the increment change: position boundaries every 1024 samples.
  Chip chip = LoneCarrier(0x3FF, 4);
  WriteRegister(chip, 0x23, 0x61);
  WriteRegister(chip, 0xBD, 0x40);
  testing::Skip(chip, 1);
  std::vector<uint64_t> changes;
  uint32_t last = MeasuredIncrement(chip);
  while (chip.sample_index < 20000) {
    const uint32_t now = MeasuredIncrement(chip);
    if (now != last) changes.push_back(chip.sample_index - 1);
    last = now;
  }
  ASSERT_GE(changes.size(), 16u);
  for (size_t i = 0; i < changes.size(); ++i) EXPECT_EQ(changes[i], 1024u * (i + 1));
}

}  // namespace
}  // namespace opl2
