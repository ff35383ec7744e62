// Rhythm mode: each drum key sounds its own voice and nothing else.
#include <gtest/gtest.h>

#include <cstdlib>

#include "chip_fixture.h"

namespace opl2 {
namespace {

constexpr uint8_t kRhythmOn = 0x20;

// All five percussion operators (and the bass drum's modulator) audible when keyed: instant
// attack, sustained, no decay. Channels 6..8 get pitches.
Chip DrumKit() {
  Chip chip;
  Reset(chip, testing::kOpl3);
  for (uint8_t offset : {0x10, 0x11, 0x12, 0x13, 0x14, 0x15}) {
    WriteRegister(chip, static_cast<uint8_t>(0x20 + offset), 0x21);
    WriteRegister(chip, static_cast<uint8_t>(0x40 + offset), 0x00);
    WriteRegister(chip, static_cast<uint8_t>(0x60 + offset), 0xF0);
    WriteRegister(chip, static_cast<uint8_t>(0x80 + offset), 0x00);
  }
  for (int c = 6; c < 9; ++c) {
    WriteRegister(chip, static_cast<uint8_t>(0xA0 + c), 0x41);
    WriteRegister(chip, static_cast<uint8_t>(0xB0 + c), 0x12);
  }
  return chip;
}

long Energy(const std::vector<int16_t>& samples) {
  long sum = 0;
  // Silent operators still read -1 in their negative half (doubled on percussion channels): up
  // to -16 over the whole chip. Ignore that floor.
  for (int16_t s : samples) sum += std::abs(s) > 16 ? std::abs(s) : 0;
  return sum;
}

TEST(Rhythm, EachKeySoundsOnlyItsOwnOperators) {
  struct Drum {
    const char* name;
    uint8_t key;
    std::vector<int> slots;
  };
  const Drum drums[] = {{"bass drum", 0x10, {12, 15}},
                        {"snare drum", 0x08, {16}},
                        {"tom-tom", 0x04, {14}},
                        {"top cymbal", 0x02, {17}},
                        {"hi-hat", 0x01, {13}}};
  for (const Drum& drum : drums) {
    Chip chip = DrumKit();
    WriteRegister(chip, 0xBD, static_cast<uint8_t>(kRhythmOn | drum.key));
    const std::vector<int16_t> samples = testing::Render(chip, 4000);
    EXPECT_GT(Energy(samples), 100000) << drum.name;
    for (int slot = 0; slot < kOperatorCount; ++slot) {
      const bool keyed = std::find(drum.slots.begin(), drum.slots.end(), slot) != drum.slots.end();
      EXPECT_EQ(chip.operators[slot].envelope == 0, keyed) << drum.name << " slot " << slot;
    }
  }
}

TEST(Rhythm, NoKeyMeansSilence) {
  Chip chip = DrumKit();
  WriteRegister(chip, 0xBD, kRhythmOn);
  EXPECT_EQ(Energy(testing::Render(chip, 4000)), 0);
}

TEST(Rhythm, KeysNeedRhythmMode) {
  Chip chip = DrumKit();
  WriteRegister(chip, 0xBD, 0x1F);  // key bits without RHY
  EXPECT_EQ(chip.rhythm_keys, 0);
  EXPECT_EQ(Energy(testing::Render(chip, 4000)), 0);
}

TEST(Rhythm, ClearingRhythmModeReleasesTheDrums) {
  Chip chip = DrumKit();
  WriteRegister(chip, 0xBD, 0x3F);
  testing::Skip(chip, 100);
  WriteRegister(chip, 0xBD, 0x00);
  testing::Skip(chip, 2);
  for (int slot = 12; slot < 18; ++slot) {
    EXPECT_EQ(chip.operators[slot].state, EnvelopeState::kRelease) << slot;
  }
}

TEST(Rhythm, ChannelKeyOnStillKeysPercussionOperators) {
  Chip chip = DrumKit();
  WriteRegister(chip, 0xBD, kRhythmOn);
  WriteRegister(chip, 0xB8, 0x32);  // KON of channel 8: tom-tom and top cymbal
  testing::Skip(chip, 10);
  EXPECT_EQ(chip.operators[14].envelope, 0);
  EXPECT_EQ(chip.operators[17].envelope, 0);
  EXPECT_EQ(chip.operators[13].envelope, 511);
}

TEST(Rhythm, AdditiveBassDrumMutesItsModulator) {
  // CON 1: the carrier is unmodulated and the modulator is not heard, so a silent carrier means
  // a silent bass drum even with the modulator at full level.
  Chip chip = DrumKit();
  WriteRegister(chip, 0x53, 0x3F);  // carrier TL 63: nearly silent
  WriteRegister(chip, 0xC6, 0x01);
  WriteRegister(chip, 0xBD, kRhythmOn | 0x10);
  const testing::Peaks peaks = testing::PeaksOf(testing::Render(chip, 4000));
  EXPECT_LE(peaks.high, 2 * 17 + 2);
}

TEST(Rhythm, DeterministicAcrossCopies) {
  Chip chip = DrumKit();
  WriteRegister(chip, 0xBD, 0x3F);
  testing::Skip(chip, 12345);
  Chip copy = chip;
  EXPECT_EQ(testing::Render(chip, 20000), testing::Render(copy, 20000));
}

}  // namespace
}  // namespace opl2
