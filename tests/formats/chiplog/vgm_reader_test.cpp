/*
 * Feeds hand-built VGM bytes to ParseVgm and checks the resulting writes, their times and the
 * total length, or the exact refusal text. Most inputs are a header from Header with command bytes
 * appended by With. As that header is 128 bytes long unless a case asks otherwise, the first
 * command is at byte 128, and the byte numbers in the expected messages count from there. A change
 * to the header length or to a command list therefore moves those numbers.
 */
#include "formats/chiplog/vgm_reader.h"
#include "support/problem_print.h"

#include <gtest/gtest.h>

#include "vgm_test_files.h"

namespace formats::chiplog {
namespace {

using test::Header;
using test::With;

// Holds the three fields of a LogWrite with a defaulted ==, so that whole vectors can be compared
// in one EXPECT_EQ.
struct Seen {
  uint64_t vgm_time;
  uint16_t reg;
  uint8_t value;
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> WritesOf(const ChipLog& log) {
  std::vector<Seen> seen;
  for (const LogWrite& w : log.writes) seen.push_back({w.vgm_time, w.reg, w.value});
  return seen;
}

// The expected times follow from the waits: 16, then 735 + 882 + 16 + 1 = 1,634 gives 1,650, and
// the DAC commands add 5 and 0 to reach 1,655. 0x7n waits n + 1 samples but 0x8n waits n, so an
// error of one in either shows in the later writes.
TEST(VgmReader, StepsOverOtherChipsByTheirLengthsAndAddsUpWaits) {
  // Operands are full of 0x5A and 0x66 so that a wrong length would turn them into commands.
  const std::vector<uint8_t> f = With(
      Header(),
      {
          0x5A, 0x20, 0x01,                    // t = 0
          0x30, 0x5A,                          // reserved, 1 operand
          0x4F, 0x66, 0x50, 0x5A,              // Game Gear stereo, SN76489
          0x40, 0x5A, 0x66,                    // reserved, 2 operands
          0x52, 0x5A, 0x66, 0x5B, 0x66, 0x5A,  // YM2612, YM3526
          0x5E, 0x5A, 0x5A,                    // YMF262
          0xA0, 0x66, 0x66, 0xAA, 0x5A, 0x5A,  // AY8910, second YM3812 (not ours)
          0xC0, 0x5A, 0x66, 0x5A,              // 3 operands
          0xE0, 0x5A, 0x66, 0x5A, 0x66,        // 4 operands
          0x90, 0x5A, 0x5A, 0x5A, 0x5A,        // DAC stream setup
          0x91, 0x66, 0x66, 0x66, 0x66,        // DAC stream data
          0x92, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A,  // DAC stream frequency
          0x93, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66,  // DAC stream start
          0x94, 0x5A,                                                        // DAC stream stop
          0x95, 0x5A, 0x5A, 0x5A, 0x5A,  // DAC stream fast start
          0x68, 0x66, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A,  // PCM RAM write
          0x67, 0x66, 0x00, 0x03, 0x00, 0x00, 0x00, 0x5A, 0x66, 0x5A,              // data block
          0x61, 0x10, 0x00,                                                        // wait 16
          0x5A, 0x40, 0x02,                                                        // t = 16
          0x62, 0x63, 0x7F, 0x70,  // 735 + 882 + 16 + 1
          0x85, 0x80,              // YM2612 DAC writes with waits of 5 and 0
          0x5A, 0xB0, 0x20,        // t = 1655
          0x5A, 0xB0, 0x00,        // same time, after it
          0x61, 0x00, 0x01,        // 256
          0x66,                    // end
          0x5A, 0x01, 0x01, 0x01,  // after the end: a tag, not commands
      });
  ChipLog log;
  std::string error;
  ASSERT_EQ(problem::TextOf(ParseVgm(f, log)), "");
  // The two writes to 0xB0 share a time and must keep their file order, since the second clears
  // what the first set.
  const std::vector<Seen> expected = {
      {0, 0x20, 0x01}, {16, 0x40, 0x02}, {1655, 0xB0, 0x20}, {1655, 0xB0, 0x00}};
  EXPECT_EQ(WritesOf(log), expected);
  // The 256 samples after the last write still count, giving 1,911: the length comes from the
  // waits and not from the last write.
  EXPECT_EQ(log.total_vgm_time, 1655u + 256);
}

// The data offset is counted from its own field at 0x34, so 0x4C means 0x34 + 0x4C = 0x80. The
// YM3812 clock occupies 0x50 to 0x53; a header ending at 0x54 just includes it, while commands
// starting at 0x40 leave no room for it.
TEST(VgmReader, FindsTheCommandsByVersionAndDataOffset) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    bool accepted;
  };
  const Case cases[] = {
      {"1.51, commands at 0x80", Header(0x151), true},
      {"1.71, a longer header", Header(0x171, 3579545, 0x100), true},
      {"1.50 whose header reaches past the clock field", Header(0x150, 3579545, 0x54), true},
      // Before 1.50 the data offset field does not exist, whatever it holds: commands start at
      // 0x40, before where the YM3812 clock would be.
      {"1.10 with a stray data offset", Header(0x110, 3579545, 0x80, 0x4C), false},
      {"1.50 with data offset 0: commands at 0x40", Header(0x150, 3579545, 0x80, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChipLog log;
    std::string error;
    // 0x66 bytes everywhere past 0x40, so the parse ends wherever the commands start.
    std::vector<uint8_t> f = c.file;
    // The clock bytes are spared so that the refused cases still hold a valid clock: they must
    // fail because of where the commands start, not because the clock reads as 0.
    for (size_t i = 0x40; i < f.size(); ++i)
      if (i < 0x50 || i >= 0x54) f[i] = 0x66;
    f = With(f, {0x5A, 0x08, 0x40, 0x66});
    error = problem::TextOf(ParseVgm(f, log));
    EXPECT_EQ(error.empty(), c.accepted) << error;
    if (!c.accepted) {
      // Byte 80 is 0x50, the place of the clock field, not the 0x40 where the commands begin.
      EXPECT_EQ(error, "byte 80: the header has no YM3812 clock field");
    }
  }
}

// Bit 31 is set on top of the clock in both files. The first must give the plain 3,579,545; in the
// second nothing but the flag is set, so the clock counts as 0 and the chip as absent, although
// the raw field is not zero.
TEST(VgmReader, ClockFlagBitsAreNotPartOfTheClock) {
  ChipLog log;
  std::string error;
  ASSERT_EQ(problem::TextOf(ParseVgm(With(Header(0x151, 0x80000000 | 3579545), {0x66}), log)), "");
  EXPECT_EQ(log.ym3812_clock_hz, 3579545u);
  error = problem::TextOf(ParseVgm(With(Header(0x151, 0x80000000), {0x66}), log));
  EXPECT_EQ(error, "byte 80: no YM3812 in this file (its clock is 0)");
}

// For a command that is unknown or cut off, the message names its first byte, not the place where
// the data ran out: after a three-byte write at 128, a cut 0x61 is reported at 131 although the
// file ends at 133. A missing end command has no byte of its own, so there the file's length is
// named, 128 + 3 + 1 = 132. Offset faults name the field at 52, where an offset of 4 would lead to
// 56, still inside the 64-byte minimum.
TEST(VgmReader, RefusesDamagedFilesNamingTheByte) {
  std::vector<uint8_t> bad_magic = With(Header(), {0x66});
  bad_magic[1] = 'G';
  const std::vector<uint8_t> full_header = Header();
  // 0x20 keeps 32 bytes, with the mark intact, so the length is the reason for the refusal.
  const std::vector<uint8_t> short_header(full_header.begin(), full_header.begin() + 0x20);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    const char* message;
  };
  const Case cases[] = {
      {"header too short", short_header,
       "byte 32: the file ends inside the VGM header (32 of at least 64 bytes)"},
      {"empty file", {}, "byte 0: the file ends inside the VGM header (0 of at least 64 bytes)"},
      {"bad magic", bad_magic, "byte 0: not a VGM file (no \"Vgm \" mark)"},
      {"data offset past the end", Header(0x151, 3579545, 0x80, 0x1000),
       "byte 52: data offset 4096 points past the end of the file (128 bytes)"},
      {"data offset into the header", With(Header(0x151, 3579545, 0x80, 0x04), {0x66}),
       "byte 52: data offset 4 points into the header"},
      {"no YM3812", With(Header(0x151, 0), {0x66}),
       "byte 80: no YM3812 in this file (its clock is 0)"},
      {"truncated write", With(Header(), {0x5A, 0x20}),
       "byte 128: command 0x5A runs past the end of the file"},
      {"truncated wait", With(Header(), {0x5A, 0x20, 0x01, 0x61, 0x10}),
       "byte 131: command 0x61 runs past the end of the file"},
      {"truncated data block header", With(Header(), {0x67, 0x66, 0x00, 0x10}),
       "byte 128: command 0x67 runs past the end of the file"},
      {"data block longer than the file",
       With(Header(), {0x70, 0x67, 0x66, 0x00, 0x10, 0x00, 0x00, 0x00, 0x01, 0x02, 0x66}),
       "byte 129: data block of 16 bytes runs past the end of the file"},
      {"data block without its mark", With(Header(), {0x67, 0x5A, 0x00, 0, 0, 0, 0, 0x66}),
       "byte 128: data block without its 0x66 mark (0x5A)"},
      {"unknown command", With(Header(), {0x5A, 0x20, 0x01, 0x01, 0x66}),
       "byte 131: unknown command 0x01"},
      {"unknown command in the gap", With(Header(), {0x7F, 0x69, 0x66}),
       "byte 129: unknown command 0x69"},
      {"missing end command", With(Header(), {0x5A, 0x20, 0x01, 0x62}),
       "byte 132: the data ends without an end command (0x66)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChipLog log;
    std::string error;
    error = problem::TextOf(ParseVgm(c.file, log));
    // The whole text is compared, so any change to the reader's wording or its byte counting has
    // to be made here too.
    EXPECT_EQ(error, c.message);
  }
}

}  // namespace
}  // namespace formats::chiplog
