// The module notation: note names, the bytes it encodes to, and its error messages.
#include <gtest/gtest.h>

#include <stdexcept>

#include "formats/radtext/modtext.h"

namespace {

// Checks both directions with one table. The digit in a name equals the block except for C, which
// is note 12 of the block below: C-5 is note 12 in block 4, and C-8 is still in block 7.
TEST(NoteNames, FollowTheChipsPitches) {
  struct Case {
    const char* name;
    uint8_t note, octave;
  };
  // Note 9 at block 4 is 438 Hz (A-4); note 12 is the C above its block.
  const Case cases[] = {{"C#4", 1, 4},  {"D-4", 2, 4},  {"A-4", 9, 4},  {"B-4", 11, 4},
                        {"C-5", 12, 4}, {"C-1", 12, 0}, {"C-8", 12, 7}, {"B-7", 11, 7}};
  for (const Case& c : cases) {
    uint8_t note = 0, octave = 0;
    ASSERT_TRUE(formats::radtext::ParseNoteName(c.name, note, octave)) << c.name;
    EXPECT_EQ(note, c.note) << c.name;
    EXPECT_EQ(octave, c.octave) << c.name;
    EXPECT_EQ(formats::radtext::NoteName(note, octave), c.name);
  }
  uint8_t note = 0, octave = 0;
  // C-0 would need block −1 and D-8 block 8. The others have an unknown letter, a flat, no digit
  // and one digit too many.
  for (const char* bad : {"C-0", "D-8", "H-4", "Db4", "C-", "C#45"}) {
    EXPECT_FALSE(formats::radtext::ParseNoteName(bad, note, octave)) << bad;
  }
}

// Compares the encoder's output byte by byte. The parts before the pattern table take 18 header
// bytes, 3 of description, 12 of instrument, the 0 that ends the instruments, the order count and
// 2 orders: 37 in all.
TEST(Encoder, LaysOutHeaderInstrumentsOrdersAndPatterns) {
  const auto encoded = formats::radtext::EncodeModuleText(R"(
signature "RAD test"
speed 3
slow_timer on
description "hi"
instrument 17 named
  carrier   am=1 mult=2 tl=5 ksl=2 ar=15 dr=1 sl=3 rr=4 ws=2
  modulator vib=1 egt=1 ksr=1 mult=1 tl=63 ar=1 dr=15 sl=15 rr=0 ws=1
  channel   feedback=6 connection=add
order 1 >0
pattern 1
  05 8 C-5 17 C 40
  05 2 ---
  63 0 ... .. 2 01
)");
  // Instrument bytes alternate carrier and modulator: 0x82 is am with mult 2, and 0x71 is vib, egt
  // and ksr with mult 1. 0x0D is feedback 6 shifted up by one, plus 1 for add. In the order list
  // the jump >0 becomes 0x80.
  const std::vector<uint8_t> expected_header = {
      'R',  'A',  'D',  ' ',  't',  'e',  's',  't',  ' ',
      ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  0x10, 0x80 | 0x40 | 3,
      'h',  'i',  0,    17,   0x82, 0x71, 0x85, 0x3F, 0xF1,
      0x1F, 0x34, 0xF0, 0x0D, 0x02, 0x01, 0,    2,    0x01,
      0x80};
  ASSERT_GE(encoded.bytes.size(), expected_header.size() + 64);
  EXPECT_EQ(std::vector<uint8_t>(encoded.bytes.begin(), encoded.bytes.begin() + 37),
            expected_header);
  const size_t table = 37;
  const size_t pattern1 = table + 64;
  // Table entries are two bytes, low byte first, so pattern 1's is at table + 2 and holds 101.
  EXPECT_EQ(encoded.bytes[table + 2], pattern1 & 0xFF);
  EXPECT_EQ(encoded.bytes[table + 3], pattern1 >> 8);
  EXPECT_EQ(encoded.bytes[table + 0], 0);
  // Instrument 17 is split: its 16 is the note byte's top bit, and its 1 is the high half of the
  // next byte, beside effect C. Bit 7 marks the last channel of a line and the last line of the
  // pattern. Channels keep their written order, and a record without an effect has no parameter
  // byte.
  const std::vector<uint8_t> expected_pattern = {
      5,    0x08, 0x80 | 0x4C, 0x1C, 40, 0x82, 0x0F, 0x00,  // line 5: channel 8, then 2
      0xBF, 0x80, 0x00,        0x02, 1};                    // line 63: the last record
  EXPECT_EQ(std::vector<uint8_t>(encoded.bytes.begin() + pattern1, encoded.bytes.end()),
            expected_pattern);
  ASSERT_EQ(encoded.patterns.size(), 1u);
  EXPECT_EQ(encoded.patterns[0].offset, pattern1);
  EXPECT_EQ(encoded.patterns[0].line_records, 2);
  EXPECT_EQ(encoded.patterns[0].channel_records, 3);
}

// 32 full patterns of 64 lines of nine records with effects reach past the pattern table's 16-bit
// offsets: the encoder says so (retrace-make once died of it) and keeps no bytes.
TEST(Encoder, AModuleWhosePatternsOutgrowTheOffsetsIsAProblem) {
  // A line takes 1 byte plus nine records of 4, so 37. With 64 lines in each of 32 patterns that
  // makes 75,776 bytes, above 65,536.
  formats::radtext::ModuleText module;
  module.orders = {0};
  for (int p = 0; p < 32; ++p) {
    formats::radtext::Pattern& pattern = module.patterns.emplace_back();
    pattern.number = p;
    for (int line = 0; line < 64; ++line) {
      formats::radtext::LineEvents& events = pattern.lines.emplace_back();
      events.line = line;
      for (int channel = 0; channel < 9; ++channel)
        events.channels.push_back({.channel = channel, .note = 1, .effect = 0xC, .parameter = 1});
    }
  }
  formats::radtext::Encoded encoded;
  const auto problem = formats::radtext::EncodeModule(module, encoded);
  ASSERT_TRUE(problem);
  EXPECT_EQ(problem::Describe(*problem), "the module grows past 64 KiB");
  EXPECT_TRUE(encoded.bytes.empty());
  // Twenty patterns take 47,360 bytes, which fits, and the same `encoded` can be filled after the
  // refusal.
  module.patterns.resize(20);
  EXPECT_FALSE(formats::radtext::EncodeModule(module, encoded));
  EXPECT_LT(encoded.bytes.size(), 65536u);
}

TEST(Parser, ReportsErrorsWithTheirLines) {
  const auto result = formats::radtext::ParseModuleText(R"(speed 40
instrument 1
  carrier tl=64 bogus=1
order 0
pattern 0
  00 0 H-4 01
  00 9 C-4 01
  01 1 C-4 01
  01 1 D-4 01
  02 2 ... 03
  03 3 C-4 01 0 05
)",
                                                        "t");
  EXPECT_FALSE(result.module);
  const std::vector<size_t> lines = {1, 3, 3, 6, 7, 9, 10, 11};
  // The counts must agree before the loop indexes both lists.
  ASSERT_EQ(result.errors.size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string shown = problem::Describe(result.errors[i]);
    EXPECT_EQ(result.errors[i].file, "t") << shown;
    EXPECT_EQ(result.errors[i].line, lines[i]) << shown;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(shown.rfind("t:" + std::to_string(lines[i]) + ": ", 0), 0u) << shown;
  }
}

// The three cases are a list that starts with a jump, a jump to entry 5 of a list of two, and no
// order list. EncodeModuleText throws, where EncodeModule returns a problem.
TEST(Parser, RejectsOrderListsThePlayerCannotFollow) {
  for (const char* orders : {"order >0 1", "order 0 >5", "pattern 0\n  00 0 C-4"}) {
    EXPECT_THROW(formats::radtext::EncodeModuleText(std::string(orders) + "\n"), std::runtime_error)
        << orders;
  }
}

// One small module departs from the expected structure in several ways at once, and a finding must
// not hide the ones after it.
TEST(BuiltinCheck, NamesEachDeviation) {
  const auto module = formats::radtext::EncodeModuleText(R"(
instrument 1
  hex 00 00 00 00 00 00 00 00 00 00 00
order 0
pattern 0
  00 0 C-4 01 1 02
)");
  const auto problems = formats::radtext::CheckBuiltinTuneStructure(module.bytes);
  // Searches for a fragment in any of the problems, so neither their order nor their full wording
  // matters.
  auto mentions = [&](const std::string& text) {
    for (const auto& p : problems) {
      if (p.text.find(text) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(mentions("not 2074"));
  EXPECT_TRUE(mentions("instruments"));
  EXPECT_TRUE(mentions("order list"));
  EXPECT_TRUE(mentions("nine channels"));
  EXPECT_TRUE(mentions("effects"));
}

}  // namespace
