// The register map: field decoding, holes, reset state and determinism.
#include <gtest/gtest.h>

#include "chip_fixture.h"
#include "opl2/dac.h"

namespace opl2 {
namespace {

using testing::Render;

// Every channel playing a different FM voice, so any stray register change shows in the output.
Chip FullChip() {
  Chip chip;
  Reset(chip, testing::kOpl3);
  WriteRegister(chip, 0x01, 0x20);
  for (int slot = 0; slot < kOperatorCount; ++slot) {
    // Operator registers come in groups of six with two holes between groups, so slots 0, 6 and 12
    // sit at offsets 0, 8 and 16, and slot 17 at 17 + 2 * 2 = 0x15.
    const uint8_t offset = static_cast<uint8_t>(slot + 2 * (slot / 6));
    WriteRegister(chip, 0x20 + offset, static_cast<uint8_t>(0x20 | (slot % 4 + 1)));
    WriteRegister(chip, 0x40 + offset, static_cast<uint8_t>(slot % 6));
    WriteRegister(chip, 0x60 + offset, 0xF4);
    WriteRegister(chip, 0x80 + offset, 0x24);
    WriteRegister(chip, 0xE0 + offset, static_cast<uint8_t>(slot % 4));
  }
  for (int c = 0; c < kChannelCount; ++c) {
    WriteRegister(chip, static_cast<uint8_t>(0xA0 + c), static_cast<uint8_t>(0x50 + 17 * c));
    WriteRegister(chip, static_cast<uint8_t>(0xB0 + c), static_cast<uint8_t>(0x31));
    // Bits 3-1 hold the feedback, here 0 to 7 and then 0 again for channel 8; bit 0 stays clear,
    // which selects FM.
    WriteRegister(chip, static_cast<uint8_t>(0xC0 + c), static_cast<uint8_t>(c % 8 * 2));
  }
  return chip;
}

TEST(Registers, HolesAreIgnored) {
  Chip reference = FullChip();
  Chip poked = FullChip();
  // These are holes of the OPL3 profile. On a YM3812 some of them, such as 0xB9 and 0xBE, act as
  // aliases of channel registers, so the list can't be reused for that profile as it stands.
  const uint8_t holes[] = {0x00, 0x05, 0x06, 0x07, 0x09, 0x0F, 0x10, 0x1F, 0x26, 0x27,
                           0x2E, 0x2F, 0x36, 0x3F, 0x47, 0x4E, 0x56, 0x5F, 0x66, 0x6E,
                           0x76, 0x7F, 0x86, 0x8F, 0x96, 0x9F, 0xA9, 0xAF, 0xB9, 0xBC,
                           0xBE, 0xBF, 0xC9, 0xCF, 0xD0, 0xDF, 0xE6, 0xEE, 0xF6, 0xFF};
  for (uint8_t reg : holes) {
    for (uint8_t value : {0x00, 0xFF, 0x5A}) WriteRegister(poked, reg, value);
  }
  EXPECT_EQ(Render(poked, 20000), Render(reference, 20000));
}

TEST(Registers, OffsetsMapToSlotsAndChannels) {
  // Writing TL of offset o changes exactly slot o - 2 (o / 8).
  for (int offset = 0; offset < 0x16; ++offset) {
    if ((offset & 7) >= 6) continue;
    Chip chip;
    Reset(chip, testing::kOpl3);
    WriteRegister(chip, static_cast<uint8_t>(0x40 + offset), 0x2A);
    for (int slot = 0; slot < kOperatorCount; ++slot) {
      EXPECT_EQ(chip.operators[slot].total_level, slot == offset - 2 * (offset / 8) ? 0x2A : 0)
          << "offset " << offset << " slot " << slot;
    }
  }
}

TEST(Registers, FieldsDecode) {
  Chip chip;
  Reset(chip, testing::kOpl3);
  // Offset 0x15 is the last operator, slot 17. 0xFA sets the four flag bits and leaves 0xA as the
  // multiplier; 0x9B splits into 2 in the top two bits and 0x1B in the lower six.
  WriteRegister(chip, 0x35, 0xFA);
  WriteRegister(chip, 0x55, 0x9B);
  WriteRegister(chip, 0x75, 0xC3);
  WriteRegister(chip, 0x95, 0x5E);
  WriteRegister(chip, 0xF5, 0xFE);
  const Operator& op = chip.operators[17];
  EXPECT_EQ(op.tremolo_on, 1);
  EXPECT_EQ(op.vibrato_on, 1);
  EXPECT_EQ(op.sustained, 1);
  EXPECT_EQ(op.key_scale_rate, 1);
  EXPECT_EQ(op.multiplier_code, 0xA);
  EXPECT_EQ(op.key_scale_level, 2);
  EXPECT_EQ(op.total_level, 0x1B);
  EXPECT_EQ(op.attack_rate, 0xC);
  EXPECT_EQ(op.decay_rate, 0x3);
  EXPECT_EQ(op.sustain_level, 0x5);
  EXPECT_EQ(op.release_rate, 0xE);
  EXPECT_EQ(op.waveform, 2);  // bits 7-2 ignored

  WriteRegister(chip, 0xA8, 0x5C);
  WriteRegister(chip, 0xB8, 0xFF);
  WriteRegister(chip, 0xC8, 0xFF);
  const Channel& ch = chip.channels[8];
  EXPECT_EQ(ch.f_number, 0x35C);
  EXPECT_EQ(ch.block, 7);
  EXPECT_EQ(ch.key_on, 1);
  EXPECT_EQ(ch.feedback, 7);
  EXPECT_EQ(ch.additive, 1);

  WriteRegister(chip, 0xBD, 0xFF);
  EXPECT_EQ(chip.deep_tremolo, 1);
  EXPECT_EQ(chip.deep_vibrato, 1);
  EXPECT_EQ(chip.rhythm_mode, 1);
  EXPECT_EQ(chip.rhythm_keys, 0x1F);
}

TEST(Registers, NoteSelectIsSampledAtTheFrequencyWrite) {
  Chip chip;
  Reset(chip, testing::kOpl3);
  WriteRegister(chip, 0xA0, 0x41);
  WriteRegister(chip, 0xB0, 0x12);  // F = 0x241, block 4: KC = 9 with NTS 0
  EXPECT_EQ(chip.channels[0].key_code, 9);
  WriteRegister(chip, 0x08, 0x40);
  EXPECT_EQ(chip.channels[0].key_code, 9);
  // Rewriting the same low byte recomputes the key code. It is 2 * block plus one F-number bit,
  // bit 9 with NTS 0 and bit 8 with NTS 1; F = 0x241 has bit 9 set and bit 8 clear, so 9 becomes
  // 8.
  WriteRegister(chip, 0xA0, 0x41);
  EXPECT_EQ(chip.channels[0].key_code, 8);
}

TEST(Reset, RestoresPowerOnState) {
  Chip chip = FullChip();
  WriteRegister(chip, 0xBD, 0xFF);
  // Both timers start and, whatever their presets, overflow within 1024 and 4096 samples, so their
  // flags are up well before sample 30000 and the 0x06 below shows that Reset clears them.
  WriteRegister(chip, 0x04, 0x03);
  testing::Skip(chip, 30000);
  Reset(chip, testing::kOpl3);
  EXPECT_EQ(ReadStatus(chip), 0x06);
  EXPECT_EQ(chip.sample_index, 0u);
  // The noise register must restart from a nonzero value: 0 lies outside its cycle of 2^23 - 1
  // states.
  EXPECT_EQ(chip.noise, 1u);
  EXPECT_EQ(chip.tremolo, 0);
  EXPECT_EQ(chip.hihat_bits, 0);
  EXPECT_EQ(chip.cymbal_bits, 0);
  for (const Operator& op : chip.operators) {
    EXPECT_EQ(op.envelope, 511);
    EXPECT_EQ(op.state, EnvelopeState::kRelease);
    EXPECT_EQ(op.phase, 0u);
    EXPECT_EQ(op.output_1, 0);
    EXPECT_EQ(op.output_2, 0);
  }
  // A reset chip behaves exactly as a freshly constructed one.
  Chip fresh;
  Chip reset = FullChip();
  testing::Skip(reset, 777);
  Reset(reset, testing::kOpl3);
  const std::vector<int16_t> a = Render(fresh, 100);
  const std::vector<int16_t> b = Render(reset, 100);
  EXPECT_EQ(a, b);
  // Exact zeros are right here, though a silent sine reads -1 in its negative half: F is 0 after a
  // reset, so the phases stay at 0.
  for (int16_t s : a) EXPECT_EQ(s, 0);
}

TEST(Determinism, SameWritesSameSamples) {
  Chip a = FullChip();
  Chip b = FullChip();
  std::vector<int16_t> out_a, out_b;
  for (int block = 0; block < 40; ++block) {
    const uint8_t key = static_cast<uint8_t>(block % 3 == 0 ? 0x11 : 0x31);
    for (Chip* chip : {&a, &b}) {
      WriteRegister(*chip, 0xB3, key);
      WriteRegister(*chip, 0xBD, static_cast<uint8_t>(0x20 | (block & 0x1F)));
    }
    const std::vector<int16_t> sa = Render(a, 997);
    const std::vector<int16_t> sb = Render(b, 997);
    out_a.insert(out_a.end(), sa.begin(), sa.end());
    out_b.insert(out_b.end(), sb.begin(), sb.end());
  }
  EXPECT_EQ(out_a, out_b);
}

TEST(Determinism, BlockSizeDoesNotMatter) {
  Chip whole = FullChip();
  Chip pieces = FullChip();
  const std::vector<int16_t> expected = Render(whole, 10000);
  std::vector<int16_t> got;
  // The sizes add up to 10000, the length of `expected`; if one changes, another must make up for
  // it or the vectors differ in length.
  for (size_t size : {1u, 7u, 512u, 3000u, 6480u}) {
    const std::vector<int16_t> part = Render(pieces, size);
    got.insert(got.end(), part.begin(), part.end());
  }
  EXPECT_EQ(got, expected);
}

TEST(Output, SaturatesAtSixteenBits) {
  // Nine additive channels of two full sines in phase: the sum exceeds the 16-bit range.
  Chip chip;
  Reset(chip, testing::kOpl3);
  for (int slot = 0; slot < kOperatorCount; ++slot) {
    const uint8_t offset = static_cast<uint8_t>(slot + 2 * (slot / 6));
    WriteRegister(chip, 0x20 + offset, 0x21);
    WriteRegister(chip, 0x60 + offset, 0xF0);
  }
  for (int c = 0; c < kChannelCount; ++c) {
    WriteRegister(chip, static_cast<uint8_t>(0xC0 + c), 0x01);
    WriteRegister(chip, static_cast<uint8_t>(0xA0 + c), 0x00);
    WriteRegister(chip, static_cast<uint8_t>(0xB0 + c), 0x26);  // F = 0x200, block 1: I = 512
  }
  // I = 512 moves the phase by one of its 1024 table steps per sample, so 1024 samples take in
  // both peaks. Eighteen operators near 4084 add up to about 73500, more than twice the limit.
  const testing::Peaks peaks = testing::PeaksOf(Render(chip, 1024));
  EXPECT_EQ(peaks.high, 32767);
  EXPECT_EQ(peaks.low, -32768);

  // The copy carries on from the state of the chip just played, so its 1024 samples are again a
  // full period. 32767 becomes 511 * 64 = 32704, while -32768 is exactly -512 * 64.
  Chip quantised = chip;
  quantised.options.output = OutputStage::kDac;
  const testing::Peaks q = testing::PeaksOf(Render(quantised, 1024));
  EXPECT_EQ(q.high, 32704);
  EXPECT_EQ(q.low, -32768);
}

TEST(Output, DacOptionQuantisesTheExactSum) {
  Chip exact = FullChip();
  Chip quantised = exact;
  quantised.options.output = OutputStage::kDac;
  const std::vector<int16_t> y = Render(exact, 5000);
  const std::vector<int16_t> q = Render(quantised, 5000);
  bool any_coarser = false;
  for (size_t i = 0; i < y.size(); ++i) {
    ASSERT_EQ(q[i], QuantiseForDac(y[i]));
    any_coarser |= q[i] != y[i];
  }
  // Samples within -512..511 pass through the DAC format unchanged, so without this check a quiet
  // voice could satisfy the loop without testing the rounding.
  EXPECT_TRUE(any_coarser);
}

}  // namespace
}  // namespace opl2
