// The status register, the two timers, their flags and masks, and CSM key pulses.
#include <gtest/gtest.h>

#include <span>

#include "chip_fixture.h"

namespace opl2 {
namespace {

using testing::SamplesUntil;

TEST(Status, IdleAfterReset) {
  Chip chip;
  Reset(chip, testing::kOpl3);
  EXPECT_EQ(ReadStatus(chip), 0x06);
  testing::Skip(chip, 100000);
  EXPECT_EQ(ReadStatus(chip), 0x06);
}

TEST(Timers, OverflowAfterPresetTicks) {
  struct Case {
    uint8_t preset;
    int timer;  // 1 or 2
  };
  const Case cases[] = {{0x00, 1}, {0x80, 1}, {0xFF, 1}, {0x00, 2}, {0xC0, 2}, {0xFF, 2}};
  for (const Case& c : cases) {
    Chip chip;
    Reset(chip, testing::kOpl3);
    WriteRegister(chip, c.timer == 1 ? 0x02 : 0x03, c.preset);
    WriteRegister(chip, 0x04, c.timer == 1 ? 0x01 : 0x02);
    const long tick = c.timer == 1 ? 4 : 16;
    // The counter runs from the preset up to 256, one tick per 4 samples for timer 1 and per 16
    // for timer 2: preset 0x80 on timer 1 takes 128 * 4 = 512 samples, 0xC0 on timer 2 takes 64 *
    // 16 = 1024.
    const long expected = (256 - c.preset) * tick;
    EXPECT_EQ(SamplesUntil(
                  chip, [](const Chip& ch) { return ReadStatus(ch) != 0x06; }, 100000),
              expected)
        << "timer " << c.timer << " preset " << int(c.preset);
    // Bit 7 reports that a flag is up, bit 6 is timer 1's flag and bit 5 timer 2's, on top of the
    // idle 0x06.
    EXPECT_EQ(ReadStatus(chip), c.timer == 1 ? 0xC6 : 0xA6);
    WriteRegister(chip, 0x04, 0x80);
    EXPECT_EQ(ReadStatus(chip), 0x06);
    // The counter reloaded and runs on: the next overflow one period later.
    EXPECT_EQ(SamplesUntil(
                  chip, [](const Chip& ch) { return ReadStatus(ch) != 0x06; }, 100000),
              expected);
  }
}

TEST(Timers, BothFlagsTogether) {
  Chip chip;
  Reset(chip, testing::kOpl3);
  WriteRegister(chip, 0x02, 0xF0);
  WriteRegister(chip, 0x03, 0xF0);
  WriteRegister(chip, 0x04, 0x03);
  // Preset 0xF0 leaves 16 ticks, so timer 2 overflows for the first time after 256 samples, when
  // timer 1 has done so four times; a shorter skip would miss timer 2's flag.
  testing::Skip(chip, 16 * 16);
  EXPECT_EQ(ReadStatus(chip), 0xE6);
}

TEST(Timers, MaskedTimerSetsNoFlag) {
  Chip chip;
  Reset(chip, testing::kOpl3);
  WriteRegister(chip, 0x02, 0xFF);
  WriteRegister(chip, 0x04, 0x41);  // timer 1 started and masked
  // Preset 0xFF overflows after one tick of 4 samples, so the mask has to hold through 25
  // overflows.
  testing::Skip(chip, 100);
  EXPECT_EQ(ReadStatus(chip), 0x06);
}

TEST(Timers, WritingMaskClearsItsFlag) {
  Chip chip;
  Reset(chip, testing::kOpl3);
  WriteRegister(chip, 0x02, 0xFF);
  WriteRegister(chip, 0x04, 0x01);
  testing::Skip(chip, 4);
  ASSERT_EQ(ReadStatus(chip), 0xC6);
  WriteRegister(chip, 0x04, 0x41);
  EXPECT_EQ(ReadStatus(chip), 0x06);
}

TEST(Timers, ResetWriteChangesNothingElse) {
  Chip chip;
  Reset(chip, testing::kOpl3);
  WriteRegister(chip, 0x02, 0xFF);
  WriteRegister(chip, 0x04, 0x01);
  testing::Skip(chip, 4);
  WriteRegister(chip, 0x04, 0x80 | 0x40);  // RST with a mask bit: the mask is not taken
  EXPECT_EQ(chip.timer1.masked, 0);
  EXPECT_EQ(chip.timer1.running, 1);
  // The reset write neither stopped nor masked timer 1, so its next overflow, 4 samples on, raises
  // the flag again.
  testing::Skip(chip, 4);
  EXPECT_EQ(ReadStatus(chip), 0xC6);
}

TEST(Timers, StoppedTimerHoldsAndRestartReloads) {
  Chip chip;
  Reset(chip, testing::kOpl3);
  WriteRegister(chip, 0x02, 0x00);
  WriteRegister(chip, 0x04, 0x01);
  testing::Skip(chip, 500);
  WriteRegister(chip, 0x04, 0x00);
  // The timer was stopped 125 ticks into its 256, and 5000 samples would take it past overflow if
  // it still ran. Had the restart resumed the old count, the wait below would be 1024 - 500 = 524
  // samples.
  testing::Skip(chip, 5000);
  EXPECT_EQ(ReadStatus(chip), 0x06);
  WriteRegister(chip, 0x04, 0x01);
  EXPECT_EQ(SamplesUntil(
                chip, [](const Chip& ch) { return ReadStatus(ch) != 0x06; }, 100000),
            1024);
}

TEST(Timers, CompositeSineModeKeysEveryChannelOnOverflow) {
  Chip chip;
  Reset(chip, testing::kOpl3);
  for (int slot = 0; slot < kOperatorCount; ++slot) {
    const int offset = slot + 2 * (slot / 6);
    WriteRegister(chip, static_cast<uint8_t>(0x60 + offset), 0xF0);
    WriteRegister(chip, static_cast<uint8_t>(0x80 + offset), 0x0F);
  }
  WriteRegister(chip, 0x08, 0x80);
  // Preset 0xFE overflows every 2 * 4 = 8 samples, which lets a one-sample pulse end well before
  // the next. No key-on register is written in this test, so the attacks seen below come from the
  // timer alone.
  WriteRegister(chip, 0x02, 0xFE);
  WriteRegister(chip, 0x04, 0x01);
  const std::span<const Operator> slots(chip.operators.data(), kOperatorCount);
  testing::Skip(chip, 8);  // overflow at the end of sample 7: the key pulse is seen by sample 8
  for (const Operator& op : slots) ASSERT_EQ(op.state, EnvelopeState::kRelease);
  testing::Skip(chip, 1);
  for (const Operator& op : slots) {
    EXPECT_EQ(op.envelope, 0);  // restarted with instant attack
    EXPECT_EQ(op.state, EnvelopeState::kAttack);
  }
  testing::Skip(chip, 1);  // the pulse lasted one sample
  for (const Operator& op : slots) EXPECT_EQ(op.state, EnvelopeState::kRelease);
}

}  // namespace
}  // namespace opl2
