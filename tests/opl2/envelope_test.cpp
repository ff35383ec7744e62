// The envelope generator: attack, decay and release times against the global counter's step
// patterns, sustain, key scaling and the traps around restarts.
#include <gtest/gtest.h>

#include "chip_fixture.h"

namespace opl2 {
namespace {

using testing::kCarrier0;
using testing::SamplesUntil;

const Operator& Carrier(const Chip& chip) {
  return chip.operators[kCarrier0];
}

// Channel 0's carrier alone, keyed before sample 0 from reset, F = 0x241 at `block`.
Chip Keyed(uint8_t ar_dr, uint8_t sl_rr, uint8_t block = 0, uint8_t flags = 0x21) {
  Chip chip;
  Reset(chip, testing::kOpl3);
  WriteRegister(chip, 0x23, flags);
  WriteRegister(chip, 0x63, ar_dr);
  WriteRegister(chip, 0x83, sl_rr);
  WriteRegister(chip, 0xA0, 0x41);
  WriteRegister(chip, 0xB0, static_cast<uint8_t>(0x22 | (block << 2)));
  return chip;
}

bool AtFullLevel(const Chip& chip) {
  return Carrier(chip).envelope == 0;
}
bool Silent(const Chip& chip) {
  return Carrier(chip).envelope == 511;
}

TEST(Attack, TimesFromResetFollowTheGlobalCounter) {
  // Samples processed until E = 0, for a key-on before sample 0 (BLOCK 0, KSR 0: rate 4 AR).
  const long expected[16] = {-1,   141316, 70660, 35332, 17668, 8836, 4420, 2212,
                             1108, 556,    280,   142,   70,    36,   20,   1};
  for (uint8_t ar = 1; ar <= 15; ++ar) {
    Chip chip = Keyed(static_cast<uint8_t>(ar << 4), 0x00);
    EXPECT_EQ(SamplesUntil(chip, AtFullLevel, 200000), expected[ar]) << "AR " << int(ar);
  }
}

TEST(Attack, CurveDividesTheLevel) {
  // At S = 1 each step removes 1 + E/8: 511, 447, 391, 342, ...
  Chip chip = Keyed(0x10, 0x00);
  std::vector<int> levels;
  while (levels.size() < 4) {
    testing::Skip(chip, 1);
    if (levels.empty() || Carrier(chip).envelope != levels.back()) {
      levels.push_back(Carrier(chip).envelope);
    }
  }
  EXPECT_EQ(levels, (std::vector<int>{511, 447, 391, 342}));
}

TEST(Attack, RateZeroNeverRises) {
  Chip chip = Keyed(0x00, 0x00);
  testing::Skip(chip, 100000);
  EXPECT_EQ(Carrier(chip).envelope, 511);
  EXPECT_EQ(Carrier(chip).state, EnvelopeState::kAttack);
}

TEST(Attack, RaisingTheRateToFifteenMidwayStalls) {
  Chip chip = Keyed(0x80, 0x00);
  testing::Skip(chip, 300);
  const int level = Carrier(chip).envelope;
  ASSERT_GT(level, 0);
  ASSERT_LT(level, 511);
  WriteRegister(chip, 0x63, 0xF0);
  testing::Skip(chip, 5000);
  EXPECT_EQ(Carrier(chip).envelope, level);
  EXPECT_EQ(Carrier(chip).state, EnvelopeState::kAttack);
}

TEST(Attack, RestartFromAPartialLevelIsShorter) {
  // Full level, then 3,000 samples of release at RR 7 leave E = 69; AR 8 regains 0 in 440 samples
  // (740 from silence).
  Chip chip = Keyed(0x80, 0x07, 4);
  ASSERT_EQ(SamplesUntil(chip, AtFullLevel, 10000), 740);
  WriteRegister(chip, 0xB0, 0x12);
  testing::Skip(chip, 3000);
  EXPECT_EQ(Carrier(chip).envelope, 69);
  WriteRegister(chip, 0xB0, 0x32);
  EXPECT_EQ(SamplesUntil(chip, AtFullLevel, 10000), 440);
}

TEST(Release, TimesFromFullLevel) {
  struct Case {
    uint8_t rr;
    long samples;
  };
  const Case cases[] = {{15, 128}, {14, 254},  {13, 506},  {12, 1010},  {11, 2018},  {10, 4032},
                        {9, 8060}, {8, 16116}, {7, 32228}, {4, 257796}, {1, 2062340}};
  for (const Case& c : cases) {
    Chip chip = Keyed(0xF0, c.rr);  // instant attack: E = 0 after sample 0
    ASSERT_EQ(SamplesUntil(chip, AtFullLevel, 10), 1);
    WriteRegister(chip, 0xB0, 0x02);
    EXPECT_EQ(SamplesUntil(chip, Silent, 3000000), c.samples) << "RR " << int(c.rr);
  }
}

TEST(Release, SnapsFrom504To511) {
  Chip chip = Keyed(0xF0, 0x0F);
  testing::Skip(chip, 1);
  WriteRegister(chip, 0xB0, 0x02);
  std::vector<int> tail;
  while (!Silent(chip)) {
    testing::Skip(chip, 1);
    if (Carrier(chip).envelope >= 496) tail.push_back(Carrier(chip).envelope);
  }
  EXPECT_EQ(tail, (std::vector<int>{496, 500, 504, 511}));
}

TEST(Release, RateZeroFreezesTheLevel) {
  Chip chip = Keyed(0xF0, 0x00);
  testing::Skip(chip, 2);
  WriteRegister(chip, 0xB0, 0x02);
  testing::Skip(chip, 50000);
  EXPECT_EQ(Carrier(chip).envelope, 0);
  EXPECT_EQ(Carrier(chip).state, EnvelopeState::kRelease);
}

TEST(Decay, SustainLevelFifteenIsSilent) {
  // DR 15 reaches SL 15's band at E = 496 after 127 samples; the output is 0 from there.
  Chip chip = Keyed(0xFF, 0xF0);
  EXPECT_EQ(
      SamplesUntil(
          chip, [](const Chip& c) { return Carrier(c).state == EnvelopeState::kSustain; }, 1000),
      127);
  EXPECT_EQ(Carrier(chip).envelope, 496);
  const std::vector<int16_t> samples = testing::Render(chip, 2000);
  for (int16_t s : samples) ASSERT_TRUE(s == 0 || s == -1) << s;
}

TEST(Decay, LoweringSustainBelowThePassedBandDecaysToSilence) {
  Chip chip = Keyed(0xF8, 0x50);  // DR 8 toward SL 5 (E = 80)
  testing::Skip(chip, 1500);
  ASSERT_GT(Carrier(chip).envelope, 16);
  ASSERT_LT(Carrier(chip).envelope, 80);
  WriteRegister(chip, 0x83, 0x00);  // SL 0: band already passed
  testing::Skip(chip, 60000);
  EXPECT_EQ(Carrier(chip).envelope, 511);
  EXPECT_EQ(Carrier(chip).state, EnvelopeState::kDecay);
}

TEST(Decay, PercussiveEnvelopeKeepsFallingWithTheKeyHeld) {
  Chip sustained = Keyed(0xFF, 0x38);
  Chip percussive = Keyed(0xFF, 0x38, 0, /*flags=*/0x01);  // EGT 0
  testing::Skip(sustained, 100000);
  testing::Skip(percussive, 100000);
  EXPECT_EQ(Carrier(sustained).envelope, 48);
  EXPECT_EQ(Carrier(sustained).state, EnvelopeState::kSustain);
  EXPECT_EQ(Carrier(percussive).envelope, 511);
  EXPECT_EQ(Carrier(percussive).state, EnvelopeState::kSustain);
}

TEST(KeyScaleRate, KeyCodeFollowsNoteSelect) {
  // F = 0x241 at block 4: KC = 9 with NTS 0 (F bit 9), 8 with NTS 1 (F bit 8). With KSR 1 and
  // AR 10 the effective rate is 49 / 48: attack times differ accordingly.
  long times[2];
  for (int nts = 0; nts < 2; ++nts) {
    Chip chip;
    Reset(chip, testing::kOpl3);
    WriteRegister(chip, 0x08, static_cast<uint8_t>(nts << 6));
    WriteRegister(chip, 0x23, 0x31);  // EGT, KSR
    WriteRegister(chip, 0x63, 0xA0);
    WriteRegister(chip, 0xA0, 0x41);
    WriteRegister(chip, 0xB0, 0x32);
    EXPECT_EQ(chip.channels[0].key_code, nts ? 8 : 9);
    EXPECT_EQ(Carrier(chip).key_scale, nts ? 8 : 9);
    times[nts] = SamplesUntil(chip, AtFullLevel, 100000);
  }
  EXPECT_LT(times[0], times[1]);

  // Without KSR only BLOCK / 2 counts: KS = 2.
  Chip chip = Keyed(0xA0, 0x00, 4);
  EXPECT_EQ(Carrier(chip).key_scale, 2);
}

TEST(KeyScaleRate, InstantAttackFromEffectiveRateSixty) {
  // KSR 1, AR 14 at KC >= 4 (block 2) gives RH 15: full level right after the restart.
  Chip chip = Keyed(0xE0, 0x00, 2, /*flags=*/0x31);
  EXPECT_EQ(SamplesUntil(chip, AtFullLevel, 100), 1);
  Chip slower = Keyed(0xE0, 0x00, 1, /*flags=*/0x31);  // KC = 3: rate 59
  EXPECT_GT(SamplesUntil(slower, AtFullLevel, 100), 1);
}

TEST(Envelope, FrozenChipHoldsItsLastValue) {
  // RR 0 and F = 0: the levels and phases freeze, and the output is a constant, not silence.
  Chip chip = testing::LoneCarrier(0x241, 4);
  testing::Skip(chip, 137);
  for (int reg = 0x20; reg <= 0x95; ++reg) WriteRegister(chip, static_cast<uint8_t>(reg), 0);
  WriteRegister(chip, 0xA0, 0);
  WriteRegister(chip, 0xB0, 0);
  testing::Skip(chip, 10);
  const std::vector<int16_t> samples = testing::Render(chip, 1000);
  EXPECT_NE(samples.front(), 0);
  for (int16_t s : samples) ASSERT_EQ(s, samples.front());
}

}  // namespace
}  // namespace opl2
