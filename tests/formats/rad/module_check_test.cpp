// The module checker against modules from the encoder, each damaged in one way. Every damaged
// file is checked from a buffer of exactly its size, so a read past its end shows under ASan.
#include "formats/rad/module_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include "formats/rad/module_file.h"
#include "formats/radtext/modtext.h"

namespace formats::rad {
namespace {

// Description "hi" (3 bytes with its 0), instruments 1 and 2, six order entries with a jump at
// the end, patterns 0 and 1; pattern 1 is the last in the file and ends early (line 5).
const char* kFixture = R"(
speed 3
description "hi"
instrument 1
  hex 21 31 4A 10 F2 E3 45 56 0B 01 02
instrument 2
  hex 01 02 03 04 05 06 07 08 09 0A 0B
order 0 1 0 1 0 >1
pattern 0
  00 0 C-4 01
  00 3 E-4 02 C 40
  32 8 G-4 01
pattern 1
  00 1 A-3 02
  05 2 ... .. 2 01
  05 4 --- 01
)";

constexpr size_t kDescription = 18;
constexpr size_t kFirstInstrument = kDescription + 3;
constexpr size_t kSecondInstrument = kFirstInstrument + 12;
constexpr size_t kInstrumentListEnd = kSecondInstrument + 12;  // the 0 byte
constexpr size_t kOrderLength = kInstrumentListEnd + 1;
constexpr size_t kOrders = kOrderLength + 1;
constexpr size_t kPatternTable = kOrders + 6;

struct Fixture {
  std::vector<uint8_t> bytes;
  size_t pattern0 = 0, pattern1 = 0;  // offsets of the patterns' data
};

Fixture MakeFixture() {
  const radtext::Encoded encoded = radtext::EncodeModuleText(kFixture, "fixture");
  Fixture f{encoded.bytes};
  for (const auto& p : encoded.patterns) (p.number == 0 ? f.pattern0 : f.pattern1) = p.offset;
  return f;
}

std::optional<problem::Problem> CheckExactly(const std::vector<uint8_t>& bytes) {
  // A fresh allocation of exactly the file's size: nothing readable lies beyond its end.
  const std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), copy.get());
  return CheckModule({copy.get(), bytes.size()});
}

TEST(ModuleCheck, TheFixtureAndTheBuiltInTuneAreAccepted) {
  const Fixture f = MakeFixture();
  ASSERT_EQ(f.bytes[kOrderLength], 6);  // the layout the damage table relies on
  ASSERT_EQ(f.bytes[kInstrumentListEnd], 0);
  ASSERT_EQ(f.bytes.size(), f.pattern1 + 12);  // pattern 1 ends the file
  const auto problem = CheckExactly(f.bytes);
  EXPECT_FALSE(problem) << problem->text;
  EXPECT_EQ(ModuleDescription(f.bytes), "hi");
}

TEST(ModuleCheck, WhatTheFormatLeavesOpenButATrackerWritesIsAccepted) {
  struct Case {
    const char* name;
    std::function<void(Fixture&)> change;
  };
  const Case cases[] = {
      // Instrument 9 is named by a note but never defined: it plays as no instrument change.
      {"undefined instrument", [](Fixture& f) { f.bytes[f.pattern0 + 3] = 0x90 | 0; }},
      // A note byte with an octave but note 0 releases the channel without a new note.
      {"note 0 with an octave", [](Fixture& f) { f.bytes[f.pattern0 + 2] = 0x40; }},
      // Bytes after the structure (padding to a paragraph) are not read.
      {"trailing bytes", [](Fixture& f) { f.bytes.resize(f.bytes.size() + 11, 0); }},
      // Speed 0 makes lines of 256 ticks; the slow timer ticks at 18.2 Hz. Both are valid.
      {"speed 0 and a slow timer", [](Fixture& f) { f.bytes[17] = 0x80 | 0x40; }},
      // The player reads a channel byte's bits 0-3 and bit 7 only.
      {"channel byte bits 4-6", [](Fixture& f) { f.bytes[f.pattern0 + 1] |= 0x70; }},
  };
  for (const Case& c : cases) {
    Fixture f = MakeFixture();
    c.change(f);
    const auto problem = CheckExactly(f.bytes);
    EXPECT_FALSE(problem) << c.name << ": " << problem->text;
  }
}

// The walk's facts, which the notation's check of the built-in tune reads.
TEST(ModuleCheck, TheFactsAreWhatTheWalkFound) {
  Fixture f = MakeFixture();
  f.bytes[f.pattern0 + 1] |= 0x70;  // open cases count as what the player makes of them
  const auto read = ReadModule(f.bytes);
  ASSERT_TRUE(std::holds_alternative<ModuleFacts>(read)) << std::get<problem::Problem>(read).text;
  const ModuleFacts& facts = std::get<ModuleFacts>(read);
  EXPECT_EQ(facts.version, 0x10);
  EXPECT_EQ(facts.flags, 0x80 | 3);
  EXPECT_EQ(facts.instrument_numbers, (std::vector<int>{1, 2}));
  EXPECT_EQ(facts.orders, (std::vector<uint8_t>{0, 1, 0, 1, 0, 0x80 | 1}));
  EXPECT_EQ(facts.pattern_offsets[0], f.pattern0);
  EXPECT_EQ(facts.pattern_offsets[1], f.pattern1);
  EXPECT_EQ(facts.line_records[0], 2);
  EXPECT_EQ(facts.line_records[1], 2);
  EXPECT_EQ(facts.channels_used,
            (1u << 0) | (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4) | (1u << 8));
  EXPECT_EQ(facts.notes_used, (1u << 12) | (1u << 4) | (1u << 7) | (1u << 9) | (1u << 15));
  EXPECT_EQ(facts.effects_used, (1u << 0) | (1u << 2) | (1u << 0xC));
  EXPECT_EQ(facts.effect2_parameters, (std::vector<uint8_t>{1}));
  EXPECT_EQ(facts.highest_instrument_used, 2);
  EXPECT_EQ(facts.end, f.bytes.size());

  f.bytes[kOrderLength] = 0;
  const auto refused = ReadModule(f.bytes);
  ASSERT_TRUE(std::holds_alternative<problem::Problem>(refused));
  EXPECT_EQ(std::get<problem::Problem>(refused).text, "the order list is empty");
}

TEST(ModuleCheck, EachDamageIsRefusedWithItsOwnMessageAndOffset) {
  struct Case {
    std::function<void(Fixture&)> damage;
    std::function<size_t(const Fixture&)> offset;
    std::string message;
  };
  auto at = [](size_t n) { return [n](const Fixture&) { return n; }; };
  const Case cases[] = {
      {[](Fixture& f) { f.bytes.resize(17); }, at(17),
       "truncated header: the file has 17 bytes, a module's header takes 18"},
      {[](Fixture& f) { f.bytes[3] = '!'; }, at(0),
       "not a RAD module: the signature does not begin with \"RAD \""},
      {[](Fixture& f) { f.bytes[16] = 0x11; }, at(16),
       "version 0x11, only 0x10 (RAD 1.0) can be played"},
      {[](Fixture& f) { f.bytes.resize(kDescription + 2); }, at(kDescription),
       "the description has no 0 byte to end it before the file ends"},
      {[](Fixture& f) { f.bytes[kSecondInstrument] = 32; }, at(kSecondInstrument),
       "instrument number 32 is outside 1..31"},
      {[](Fixture& f) { f.bytes.resize(kSecondInstrument + 7); }, at(kSecondInstrument),
       "instrument 2's record runs past the end of the file"},
      {[](Fixture& f) { f.bytes.resize(kInstrumentListEnd); }, at(kInstrumentListEnd),
       "the instrument list runs past the end of the file (no 0 byte ends it)"},
      {[](Fixture& f) { f.bytes.resize(kOrderLength); }, at(kOrderLength),
       "the file ends where the order list's length should be"},
      {[](Fixture& f) { f.bytes[kOrderLength] = 0; }, at(kOrderLength), "the order list is empty"},
      {[](Fixture& f) { f.bytes.resize(kOrders + 3); }, at(kOrderLength),
       "the order list of 6 entries runs past the end of the file"},
      {[](Fixture& f) { f.bytes[kOrders] = 0x81; }, at(kOrders),
       "order list entry 0 is a jump; the list must begin with a pattern"},
      {[](Fixture& f) { f.bytes[kOrders + 2] = 32; }, at(kOrders + 2),
       "order list entry 2 names pattern 32, above 31"},
      {[](Fixture& f) { f.bytes[kOrders + 4] = 0x80 | 9; }, at(kOrders + 4),
       "order list entry 4 jumps to 9, past the list's end (6 entries)"},
      {[](Fixture& f) { f.bytes[kOrders + 5] = 0x80 | 6; }, at(kOrders + 5),
       "order list entry 5 jumps to 6, past the list's end (6 entries)"},
      // 3 -> 5 -> 3: a cycle that the sequencer would follow for ever inside the interrupt.
      {[](Fixture& f) { f.bytes[kOrders + 3] = 0x80 | 5, f.bytes[kOrders + 5] = 0x80 | 3; },
       at(kOrders + 3), "order list entry 3 starts a cycle of jumps that reaches no pattern"},
      {[](Fixture& f) { f.bytes[kOrders + 5] = 0x80 | 5; }, at(kOrders + 5),
       "order list entry 5 starts a cycle of jumps that reaches no pattern"},
      {[](Fixture& f) { f.bytes.resize(kPatternTable + 63); }, at(kPatternTable),
       "the pattern table runs past the end of the file"},
      {[](Fixture& f) {
         const size_t size = f.bytes.size();
         f.bytes[kPatternTable + 2] = size & 0xFF, f.bytes[kPatternTable + 3] = size >> 8;
       },
       at(kPatternTable + 2), "pattern 1 begins at offset 141, outside the file (141 bytes)"},
      // Pattern 7 (unused by the order list) pointing into the header still must hold records.
      {[](Fixture& f) { f.bytes[kPatternTable + 14] = 1; }, at(1),
       "pattern 7: line number 65 is above 63"},
      {[](Fixture& f) { f.bytes[f.pattern0 + 8] = 64; },
       [](const Fixture& f) { return f.pattern0 + 8; }, "pattern 0: line number 64 is above 63"},
      {[](Fixture& f) { f.bytes[f.pattern0 + 8] = 0; },
       [](const Fixture& f) { return f.pattern0 + 8; },
       "pattern 0: line 0 follows line 0 (lines must increase)"},
      {[](Fixture& f) { f.bytes[f.pattern0 + 1] = 9; },
       [](const Fixture& f) { return f.pattern0 + 1; }, "pattern 0, line 0: channel 9 is above 8"},
      {[](Fixture& f) { f.bytes[f.pattern0 + 2] = 0x4D; },
       [](const Fixture& f) { return f.pattern0 + 2; },
       "pattern 0, line 0, channel 0: note 13 does not exist (1..12 are notes, 15 is key off)"},
      {[](Fixture& f) { f.bytes[f.pattern1 + 2] = 0x3E; },
       [](const Fixture& f) { return f.pattern1 + 2; },
       "pattern 1, line 0, channel 1: note 14 does not exist (1..12 are notes, 15 is key off)"},
      // Pattern 1's last record is the file's last 3 bytes: cut into it, and into the parameter
      // of the record before it.
      {[](Fixture& f) { f.bytes.pop_back(); }, [](const Fixture& f) { return f.bytes.size() - 2; },
       "pattern 1, line 5: a channel record runs past the end of the file"},
      {[](Fixture& f) { f.bytes.resize(f.bytes.size() - 4); },
       [](const Fixture& f) { return f.bytes.size() - 3; },
       "pattern 1, line 5, channel 2: the effect's parameter lies past the end of the file"},
      // Without the last-line mark the walk goes on past the file's end.
      {[](Fixture& f) { f.bytes[f.pattern1 + 4] &= 0x7F; },
       [](const Fixture& f) { return f.bytes.size(); },
       "pattern 1: its line records run past the end of the file"},
      // Without the last-channel mark the next line's byte reads as a channel record.
      {[](Fixture& f) { f.bytes[f.bytes.size() - 3] &= 0x7F; },
       [](const Fixture& f) { return f.bytes.size(); },
       "pattern 1, line 5: a channel record runs past the end of the file"},
  };
  std::set<std::string> messages;
  for (const Case& c : cases) {
    Fixture f = MakeFixture();
    c.damage(f);
    const auto problem = CheckExactly(f.bytes);
    ASSERT_TRUE(problem) << "accepted: " << c.message;
    EXPECT_EQ(problem->text, c.message);
    EXPECT_EQ(problem->byte, c.offset(f)) << c.message;
    EXPECT_EQ(problem->file, "");  // the caller names the file
    messages.insert(problem->text);
  }
  EXPECT_EQ(messages.size(), std::size(cases) - 1);  // one pair shares a message on purpose
}

TEST(ModuleCheck, AModuleFromOutsideIsRefusedInOneLineWithTheFileAndOffset) {
  Fixture f = MakeFixture();
  f.bytes[kOrders + 4] = 0x89;
  const auto problem = CheckModuleBytes("song.rad", f.bytes);
  ASSERT_TRUE(problem);
  EXPECT_EQ(problem::Describe(*problem), "song.rad: byte " + std::to_string(kOrders + 4) +
                                             ": order list entry 4 jumps to 9, past the list's "
                                             "end (6 entries)");
  EXPECT_EQ(CheckModuleBytes("-", {'R', 'A', 'D'}).value().file, "standard input");
  EXPECT_FALSE(CheckModuleBytes("song.rad", MakeFixture().bytes));
}

}  // namespace
}  // namespace formats::rad
