// Levels and shapes read off a lone carrier: total level, key scale level, sustain level, the four
// waveforms and the WSE gate.
#include <gtest/gtest.h>

#include <cmath>

#include "chip_fixture.h"
#include "opl2/envelope.h"

namespace opl2 {
namespace {

using testing::LoneCarrier;
using testing::PeaksOf;
using testing::Render;

// Full-level peaks: LS is 0 for phases 0x0F8..0x107, which a step of 9 always hits.
TEST(TotalLevel, PeaksMatchLogExpDatapath) {
  struct Case {
    uint8_t tl;
    int high;
    int low;
  };
  const Case cases[] = {{0, 4084, -4085}, {1, 3746, -3747}, {2, 3434, -3435},
                        {4, 2888, -2889}, {8, 2042, -2043}, {16, 1021, -1022},
                        {32, 255, -256},  {48, 63, -64},    {63, 17, -18}};
  for (const Case& c : cases) {
    Chip chip = LoneCarrier(0x241, 4);
    WriteRegister(chip, 0x43, c.tl);
    const testing::Peaks peaks = PeaksOf(Render(chip, 3000));
    EXPECT_EQ(peaks.high, c.high) << "TL " << int(c.tl);
    EXPECT_EQ(peaks.low, c.low) << "TL " << int(c.tl);
  }
}

TEST(TotalLevel, StepsAreThreeQuartersOfADecibel) {
  Chip reference = LoneCarrier(0x241, 4);
  const double full = PeaksOf(Render(reference, 3000)).high;
  for (uint8_t tl : {1, 4, 8, 12, 20, 32}) {
    Chip chip = LoneCarrier(0x241, 4);
    WriteRegister(chip, 0x43, tl);
    const double db = 20 * std::log10(PeaksOf(Render(chip, 3000)).high / full);
    EXPECT_NEAR(db, -0.75 * tl, 0.1) << "TL " << int(tl);
  }
}

TEST(KeyScaleLevel, FieldBitsSelectSlope) {
  // F = 0x241 at block 4 gives KB = 104 EG units; field 1 halves it, field 2 quarters it.
  const int expected_peak[4] = {4084, 1324, 2326, 429};
  for (uint8_t field = 0; field < 4; ++field) {
    Chip chip = LoneCarrier(0x241, 4);
    WriteRegister(chip, 0x43, static_cast<uint8_t>(field << 6));
    EXPECT_EQ(PeaksOf(Render(chip, 3000)).high, expected_peak[field]) << "KSL " << int(field);
  }
}

TEST(KeyScaleLevel, AttenuationPerOctaveInDecibels) {
  // One octave up (block 4 -> 5, same F) adds 32 units (6 dB) at KSL 3, 3 dB at 1, 1.5 dB at 2.
  const double expected_db[4] = {0, 3, 1.5, 6};
  for (uint8_t field = 1; field < 4; ++field) {
    double peak[2];
    for (int b = 0; b < 2; ++b) {
      Chip chip = LoneCarrier(0x241, static_cast<uint8_t>(4 + b));
      WriteRegister(chip, 0x43, static_cast<uint8_t>(field << 6));
      peak[b] = PeaksOf(Render(chip, 3000)).high;
    }
    EXPECT_NEAR(20 * std::log10(peak[0] / peak[1]), expected_db[field], 0.15) << int(field);
  }
}

TEST(KeyScaleLevel, TopOfTheRangeIs42Decibels) {
  // Block 7 with F >= 0x3C0 reaches KB = 224; with TL 0 the peak is 4084 * 2^-7.
  Chip chip = LoneCarrier(0x3C0, 7);
  WriteRegister(chip, 0x43, 0xC0);
  WriteRegister(chip, 0x23, 0x20);  // MULT 0 keeps the increment small enough to find the peak
  EXPECT_EQ(PeaksOf(Render(chip, 3000)).high, 4084 >> 7);
}

TEST(SustainLevel, HoldsThreeDecibelsPerStep) {
  for (uint8_t sl : {1, 2, 4, 7, 10}) {
    Chip chip = LoneCarrier(0x241, 4);
    WriteRegister(chip, 0x63, 0xFF);  // instant attack, fastest decay
    WriteRegister(chip, 0x83, static_cast<uint8_t>(sl << 4));
    testing::Skip(chip, 2000);
    EXPECT_EQ(chip.operators[testing::kCarrier0].state, EnvelopeState::kSustain);
    EXPECT_EQ(chip.operators[testing::kCarrier0].envelope, 16 * sl);
    const double db = 20 * std::log10(PeaksOf(Render(chip, 3000)).high / 4084.0);
    EXPECT_NEAR(db, -3.0 * sl, 0.2) << "SL " << int(sl);
  }
}

TEST(Attenuation, SilenceThresholdIs72Decibels) {
  // TL 63 (252) + KSL 3 at F 0x241 block 4 (104) + E: A = 383 still gives 1, 384 gives 0.
  // E is set directly at 27 / 28 with the envelope frozen by rate 0.
  for (const auto& [level, peak] : {std::pair{27, 1}, std::pair{28, 0}}) {
    Chip chip = LoneCarrier(0x241, 4);
    WriteRegister(chip, 0x43, 0xFF);
    WriteRegister(chip, 0x63, 0x00);
    chip.operators[testing::kCarrier0].envelope = static_cast<uint16_t>(level);
    chip.operators[testing::kCarrier0].state = EnvelopeState::kDecay;
    chip.operators[testing::kCarrier0].envelope_settled =
        EnvelopeSettled(chip.operators[testing::kCarrier0]);
    EXPECT_EQ(PeaksOf(Render(chip, 3000)).high, peak) << "A = " << 356 + level;
  }
}

// The phase advances exactly one step per sample at F = 0x200, block 1 (I = 512), and the instant
// attack makes sample k (k >= 1) play phase k at full level. The silent modulator runs at half
// speed (MULT 0) so it stays in its positive half, where it outputs 0 rather than -1, and leaves
// the carrier's phase alone.
std::vector<int16_t> OneCycle(uint8_t waveform, bool enable = true) {
  Chip chip = LoneCarrier(0x200, 1);
  WriteRegister(chip, 0x20, 0x00);
  if (enable) WriteRegister(chip, 0x01, 0x20);
  WriteRegister(chip, 0xE3, waveform);
  // samples[p] is the output at phase p for p >= 1. Phase 0 is not covered: sample 0 still has
  // the level of before the key-on, and at sample 1024 the modulator reaches its negative half.
  return Render(chip, 1024);
}

TEST(Waveforms, ShapesAtCharacteristicPhases) {
  struct Case {
    uint8_t waveform;
    int phase;
    int expected;
  };
  const Case cases[] = {{0, 0x100, 4084}, {0, 0x200, -13},  {0, 0x300, -4085}, {0, 0x080, 2896},
                        {0, 0x0D0, 3912}, {0, 0x034, 1292}, {1, 0x100, 4084},  {1, 0x300, 0},
                        {2, 0x300, 4084}, {2, 0x200, 12},   {3, 0x0FF, 4084},  {3, 0x100, 0},
                        {3, 0x2FF, 4084}, {3, 0x300, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(OneCycle(c.waveform)[c.phase], c.expected)
        << "WS " << int(c.waveform) << " phase " << c.phase;
  }
}

TEST(Waveforms, HalvesAndQuartersBehave) {
  const std::vector<int16_t> sine = OneCycle(0);
  const std::vector<int16_t> half = OneCycle(1);
  const std::vector<int16_t> absolute = OneCycle(2);
  const std::vector<int16_t> pulses = OneCycle(3);
  for (int p = 1; p < 1024; ++p) {
    if ((p & 0xFF) == 0) continue;  // these refer back to phase 0, which the run does not cover
    // The sine's negative half is the complement of the positive one: -M - 1.
    if (p < 512) {
      ASSERT_EQ(sine[p + 512], -sine[p] - 1) << p;
    }
    ASSERT_EQ(half[p], p < 512 ? sine[p] : 0) << p;
    ASSERT_EQ(absolute[p], sine[p % 512]) << p;
    // Quarter-sine pulses: the rising quarter, in the first and third quarters only.
    ASSERT_EQ(pulses[p], (p & 0x100) ? 0 : sine[p & 0xFF]) << p;
  }
}

TEST(Waveforms, NeedWaveformSelectEnable) {
  EXPECT_EQ(OneCycle(1, /*enable=*/false), OneCycle(0));
  EXPECT_EQ(OneCycle(3, /*enable=*/false), OneCycle(0));

  // WS written while WSE is clear is kept and takes effect once WSE is set.
  Chip chip = LoneCarrier(0x200, 1);
  WriteRegister(chip, 0xE3, 0x01);
  testing::Skip(chip, 600);
  WriteRegister(chip, 0x01, 0x20);
  const testing::Peaks peaks = PeaksOf(Render(chip, 1024));
  EXPECT_EQ(peaks.low, 0);
}

TEST(Output, SilentSineReadsMinusOneInItsNegativeHalf) {
  Chip chip = LoneCarrier(0x200, 1, /*key_on=*/false);  // never keyed: E = 511
  WriteRegister(chip, 0x20, 0x00);
  const std::vector<int16_t> samples = Render(chip, 1025);
  for (int k = 0; k < 1024; ++k) ASSERT_EQ(samples[k], k < 512 ? 0 : -1) << k;
}

}  // namespace
}  // namespace opl2
