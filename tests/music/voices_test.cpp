// The chip access layer: the exact port and register sequences of every voice operation, and the
// linear pitch scale across block boundaries.
#include <gtest/gtest.h>

#include "music/music.h"
#include "music/opl_voices.h"
#include "player_fixture.h"

namespace {

using music_test::MakeModule;
using music_test::Registers;
using music_test::RegisterWrite;
using music_test::RunProgram;

// Runs `body` after a module with the fixture instruments has started, recording only the chip
// writes that `body` makes.
std::vector<RegisterWrite> WritesOf(std::function<void()> body) {
  // Static storage keeps the module's bytes in place after the call; each call fills it anew.
  // MakeModule adds fixture instruments 1, 2 and 17, so `body` can load them.
  static std::vector<uint8_t> module;
  module = MakeModule("order 0\npattern 0\n 00 0 ... .. C 10\n");
  pc::Machine machine;
  std::vector<pc::ChipWrite> writes;
  bool recording = false;
  machine.OnChipWrite([&](const pc::ChipWrite& w) {
    if (recording) writes.push_back(w);
  });
  RunProgram(machine, [&](pc::Machine&) {
    MusicInstall();
    EXPECT_EQ(MusicStart(module.data()), StartOk);
    recording = true;
    body();
    // Cleared inside the program, because exit hooks run before RunProgram returns and their chip
    // writes would be recorded too.
    recording = false;
  });
  return Registers(writes);
}

TEST(OplWrite, SelectsThenWritesWithSixAndTwentyTwoStatusReads) {
  pc::Machine machine;
  std::vector<pc::PortEvent> events;
  machine.OnPort([&](const pc::PortEvent& e) { events.push_back(e); }, /*include_reads=*/true);
  RunProgram(machine, [&](pc::Machine&) {
    events.clear();
    OplWrite(0xB3, 0x2A);
  });
  // Drop what the run-time's own start and end did around the call.
  std::vector<pc::PortEvent> chip;
  for (const auto& e : events) {
    if (e.port == 0x388 || e.port == 0x389) chip.push_back(e);
  }
  // One select, six reads, one data write and twenty-two reads make 30. The reads serve as a
  // delay, longer after data because the chip needs more time then.
  ASSERT_EQ(chip.size(), 30u);
  EXPECT_TRUE(chip[0].is_write && chip[0].port == 0x388 && chip[0].value == 0xB3);
  for (int i = 1; i <= 6; ++i) EXPECT_TRUE(!chip[i].is_write && chip[i].port == 0x388) << i;
  EXPECT_TRUE(chip[7].is_write && chip[7].port == 0x389 && chip[7].value == 0x2A);
  for (int i = 8; i < 30; ++i) EXPECT_TRUE(!chip[i].is_write && chip[i].port == 0x388) << i;
}

TEST(Voices, LoadInstrumentWritesModulatorBeforeCarrierAndFeedbackLast) {
  uint8_t carrier_level = 0;
  const auto writes = WritesOf([&] {
    LoadInstrument(4, 1);  // channel 4: modulator offset 0x09, carrier 0x0C
    carrier_level = ChannelState[4].CarrierLevel;
  });
  // The instrument's bytes come in pairs with the carrier first (21 31), yet the modulator's 0x31
  // goes out first. The feedback byte 0B stands ninth in the instrument, before the waveforms, but
  // is written last.
  const std::vector<RegisterWrite> expected = {
      {0x29, 0x31}, {0x2C, 0x21}, {0x49, 0x10}, {0x4C, 0x4A}, {0x69, 0xE3}, {0x6C, 0xF2},
      {0x89, 0x56}, {0x8C, 0x45}, {0xE9, 0x02}, {0xEC, 0x01}, {0xC4, 0x0B}};
  EXPECT_EQ(writes, expected);
  EXPECT_EQ(carrier_level, 0x4A);
}

TEST(Voices, UndefinedInstrumentWritesNothingAndKeepsTheLevel) {
  uint8_t carrier_level = 0;
  const auto writes = WritesOf([&] {
    // A planted value, so that a change made by undefined instrument 5 or 31 would show.
    ChannelState[8].CarrierLevel = 0x77;
    LoadInstrument(8, 5);
    LoadInstrument(8, 31);
    carrier_level = ChannelState[8].CarrierLevel;
  });
  EXPECT_TRUE(writes.empty());
  EXPECT_EQ(carrier_level, 0x77);
}

TEST(Voices, NoteOnWritesFrequencyLowFirstAndKeyOffKeepsThePitch) {
  const auto writes = WritesOf([] {
    NoteOn(2, 9, 4);  // F-number 577 = 0x241, block 4
    KeyOff(2);
  });
  // 0x32 is key-on 0x20, block 4 shifted to 0x10 and the F-number's top bits 0x02. Key off drops
  // only 0x20 and leaves the low register alone.
  const std::vector<RegisterWrite> expected = {{0xA2, 0x41}, {0xB2, 0x32}, {0xB2, 0x12}};
  EXPECT_EQ(writes, expected);
}

TEST(Voices, NoteTwelveSitsOnTheNextBlocksFirstStep) {
  uint16_t pitch = 0;
  const auto writes = WritesOf([&] {
    NoteOn(0, 12, 3);  // F-number 686, one above the block's range
    pitch = GetPitch(0);
    SetPitch(0, pitch);
  });
  // 3 x 344 + 686 - 342 = 1376 = 4 x 344, so note 12 shares its pitch value with the next block's
  // first step, and writing the value back changes the registers.
  EXPECT_EQ(pitch, 4 * 344);
  // SetPitch writes the high register first, keeps the key-on bit, and lands on block 4, F 342.
  const std::vector<RegisterWrite> expected = {
      {0xA0, 0xAE}, {0xB0, 0x2E}, {0xB0, 0x31}, {0xA0, 0x56}};
  EXPECT_EQ(writes, expected);
}

TEST(Voices, PitchScaleAcrossBlocks) {
  struct Case {
    uint16_t pitch;
    uint8_t block;
    uint16_t f_number;
  };
  // The block is pitch / 344 and the F-number is 342 plus the remainder: 1031 = 2 x 344 + 343
  // gives block 2, F-number 685. 2751 is the top step of block 7.
  const Case cases[] = {{0, 0, 342},    {343, 0, 685},  {344, 1, 342}, {1031, 2, 685},
                        {1032, 3, 342}, {2408, 7, 342}, {2751, 7, 685}};
  for (const Case& c : cases) {
    uint8_t freq_high = 0, freq_low = 0;
    uint16_t read_back = 0;
    WritesOf([&] {
      ChannelState[5].FreqHigh = 0x20;  // keyed on: the bit must survive
      SetPitch(5, c.pitch);
      freq_high = ChannelState[5].FreqHigh;
      freq_low = ChannelState[5].FreqLow;
      read_back = GetPitch(5);
    });
    EXPECT_EQ(freq_high, 0x20 | (c.block << 2) | (c.f_number >> 8)) << c.pitch;
    EXPECT_EQ(freq_low, c.f_number & 0xFF) << c.pitch;
    EXPECT_EQ(read_back, c.pitch);
  }
}

TEST(Voices, GetPitchOfEveryNote) {
  const uint16_t f_numbers[12] = {363, 385, 408, 432, 458, 485, 514, 544, 577, 611, 647, 686};
  for (uint8_t note = 1; note <= 12; ++note) {
    uint16_t pitch = 0;
    WritesOf([&] {
      NoteOn(1, note, 2);
      pitch = GetPitch(1);
    });
    EXPECT_EQ(pitch, 2 * 344 + f_numbers[note - 1] - 342) << int(note);
  }
}

TEST(Voices, SetVolumeKeepsKeyScaleLevelAndClampsAt63) {
  const auto writes = WritesOf([] {
    LoadInstrument(3, 1);  // carrier level 0x4A: key scale level 1, attenuation 10
    SetVolume(3, 70);
    SetVolume(3, 64);
    SetVolume(3, 0);
    SetVolume(7, 20);  // never loaded: key scale level 0
  });
  ASSERT_EQ(writes.size(), 15u);
  // The first eleven writes are the instrument load. Volumes 70 and 64 both count as 63,
  // attenuation 0; volume 0 gives attenuation 63 with the 0x40 bit kept, 0x7F. Channel 7 gets 63 -
  // 20 = 0x2B.
  const std::vector<RegisterWrite> expected = {
      {0x4B, 0x40}, {0x4B, 0x40}, {0x4B, 0x7F}, {0x54, 0x2B}};
  EXPECT_EQ(std::vector<RegisterWrite>(writes.begin() + 11, writes.end()), expected);
}

TEST(Voices, SilenceChipClearsEveryRegisterFrom0x20To0xF5) {
  const auto writes = WritesOf([] { SilenceChip(); });
  // 0xF5 - 0x20 + 1 = 214 registers, cleared in rising order with no gaps.
  ASSERT_EQ(writes.size(), 214u);
  for (size_t i = 0; i < writes.size(); ++i) {
    EXPECT_EQ(writes[i], (RegisterWrite{static_cast<uint8_t>(0x20 + i), 0}));
  }
}

TEST(Voices, KeyOffAfterSilenceWritesTheOldShadow) {
  const auto writes = WritesOf([] {
    NoteOn(6, 5, 3);  // F 458 = 0x1CA, block 3
    SilenceChip();
    KeyOff(6);
  });
  ASSERT_EQ(writes.size(), 2u + 214u + 1u);
  // The note's high byte was 0x2D. SilenceChip zeroes the registers but not ChannelState, so
  // KeyOff sends 0x2D without its 0x20 bit instead of 0.
  EXPECT_EQ(writes.back(), (RegisterWrite{0xB6, 0x0D}));
}

TEST(Voices, InitChipEnablesWaveformsAndLeavesRhythmModeOff) {
  const auto writes = WritesOf([] { InitChip(); });
  // Bit 0x20 of register 0x01 lets the waveform registers from 0xE0 take effect, which instruments
  // with a waveform other than 0 need.
  const std::vector<RegisterWrite> expected = {{0x01, 0x20}, {0x08, 0x00}, {0xBD, 0x00}};
  EXPECT_EQ(writes, expected);
}

}  // namespace
