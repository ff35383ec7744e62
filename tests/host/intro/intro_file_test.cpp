// The .intro reader: the built-in intro read back as written, each broken rule refused with the
// place and the rule, and an installed intro is what the program then reads.
#include <gtest/gtest.h>

#include <functional>

#include "assets/assets.h"
#include "formats/intro/intro_file.h"
#include "host/intro/intro_block.h"
#include "support/problem_print.h"

namespace {

using formats::intro::DecodeIntro;
using formats::intro::EncodeIntro;
using formats::intro::Intro;

// Encoding is checked against the block in memory, then decoding by encoding its result again, so
// a field lost on the way would change the bytes.
TEST(IntroFile, TheBuiltInIntroReadsBackAsItsOwnBytes) {
  const Intro builtin = host::intro::BuiltinIntro();
  const std::vector<uint8_t> bytes = EncodeIntro(builtin);
  // The fixed part takes 38651 bytes and the tune 2074, 40725 together. This has to hold before
  // the comparison below, which reads as many bytes from `IntroBlock`.
  ASSERT_EQ(bytes.size(), 38651u + 2074u);
  EXPECT_TRUE(
      std::equal(bytes.begin(), bytes.end(), reinterpret_cast<const uint8_t*>(&IntroBlock)));
  const auto decoded = DecodeIntro(bytes);
  ASSERT_TRUE(decoded.intro) << problem::DescribeAll(decoded.problems);
  EXPECT_EQ(EncodeIntro(*decoded.intro), bytes);
  EXPECT_EQ(decoded.intro->title, "Retrace");
}

// Each case damages an otherwise good file and looks for `says` within the first problem's
// description.
TEST(IntroFile, RefusesEachBrokenRuleSayingWhere) {
  const std::vector<uint8_t> good = EncodeIntro(host::intro::BuiltinIntro());
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> breaks;
    const char* says;
  };
  // The offsets follow the file's layout. The picture starts at byte 64 with 320 bytes a row, so
  // 64 + 320 * 3 + 5 is pixel (5, 3). Colours take three bytes from 33664 and are counted from
  // one, so offset 7 falls in colour 3. Glyphs take 77 bytes from 33766, also counted from one, so
  // 77 * 4 is the start of glyph 5. The title starts at byte 20, and "Retrace" fills seven bytes:
  // a stray byte at 60 is reported at 27, where the unused bytes begin.
  const Case cases[] = {
      {"no signature", [](auto& b) { b[0] = 'X'; }, "byte 0: not an intro file"},
      {"empty", [](auto& b) { b.clear(); }, "byte 0: not an intro file"},
      {"cut in the fixed part", [](auto& b) { b.resize(30000); }, "byte 30000: the file ends"},
      {"another version", [](auto& b) { b[16] = 2; }, "byte 16: format version 2"},
      {"a tune longer than the file", [](auto& b) { b[18] = 0xFF; },
       "byte 18: the header gives a tune of"},
      {"a byte after the tune", [](auto& b) { b.push_back(0); },
       "should have 40725 bytes, not 40726"},
      {"a title with a control character", [](auto& b) { b[21] = 7; },
       "not UTF-8 text of one line"},
      {"a title that is not UTF-8", [](auto& b) { b[21] = 0xE9; }, "not UTF-8 text of one line"},
      {"a title's unused bytes", [](auto& b) { b[60] = 'x'; }, "byte 27: the title's unused bytes"},
      {"a picture index above 32", [](auto& b) { b[64 + 320 * 3 + 5] = 33; },
       "picture pixel (5, 3) is 33"},
      {"a colour above 63", [](auto& b) { b[33664 + 7] = 64; }, "colour 3 has a component of 64"},
      {"a glyph pixel of another colour", [](auto& b) { b[33766 + 77 * 4 + 12] = 35; },
       "glyph 5 has pixel value 35"},
      {"ink in the blank", [](auto& b) { b[33766 + 77 * 35 + 20] = 34; },
       "glyph 36 (the blank) has ink"},
      {"an advance the ink does not give", [](auto& b) { b[36692 + 1] = 7; },
       "glyph 1 advances 7 pixels, but its ink makes it 8"},
      {"a glyph code above 38", [](auto& b) { b[36731 + 640 + 41] = 39; },
       "page 2 line 2 holds glyph code 39"},
      {"a tune that is not RAD 1.0", [](auto& b) { b[38651 + 16] = 0x21; }, "the tune, byte 16:"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps one case's damage out of the next.
    std::vector<uint8_t> bytes = good;
    c.breaks(bytes);
    const auto decoded = DecodeIntro(bytes);
    EXPECT_FALSE(decoded.intro) << c.what;
    // This must stop the test when the list is empty, because `front()` on an empty vector is
    // undefined.
    ASSERT_FALSE(decoded.problems.empty()) << c.what;
    const std::string shown = problem::Describe(decoded.problems.front());
    EXPECT_NE(shown.find(c.says), std::string::npos)
        << c.what << ": \"" << shown << "\" lacks \"" << c.says << "\"";
  }
}

TEST(IntroBlock, AnInstalledIntroIsWhatTheProgramReadsAndItsRoomIsZero) {
  const Intro builtin = host::intro::BuiltinIntro();
  Intro other = builtin;
  other.title = "Other";
  other.picture[100] = 7;
  // The tune goes from 2074 to 1974 bytes, so index 1974 + 50 below lies where the built-in tune's
  // last 100 bytes were.
  other.tune.resize(other.tune.size() - 100);  // a shorter tune: the rest of the room is zeros
  other.tune.back() = 0;
  host::intro::InstallIntro(other);
  EXPECT_EQ(Picture[100], 7);
  EXPECT_EQ(Tune[other.tune.size() + 50], 0);
  // `Tune` has to lie inside `IntroBlock` itself, right after the fixed part, whatever the tune's
  // length.
  EXPECT_EQ(&Tune[0], reinterpret_cast<const uint8_t*>(&IntroBlock) + 38651);
  // The block is shared by the whole process, and the first test compares it with the built-in
  // intro, so that intro is put back.
  host::intro::InstallIntro(builtin);
  EXPECT_EQ(Picture[100], builtin.picture[100]);
}

}  // namespace
