// The live view of a chip log: what the register writes say is playing, and the screen made of it.
#include "host/player/chip_view.h"

#include <gtest/gtest.h>

#include "apps/play/live_display.h"

namespace host::play {
namespace {

class CountingChip final : public vgm::ChipTarget {
 public:
  void Write(uint16_t reg, uint8_t value) override { writes.emplace_back(reg, value); }
  void Generate(int16_t* out, size_t count) override {
    for (size_t i = 0; i < count; ++i) out[i] = 0;
    generated += count;
  }
  std::vector<std::pair<uint8_t, uint8_t>> writes;
  size_t generated = 0;
};

// A write the chip would drop is dropped only where the view shows the same either way (an
// alias may have given the chip a value the view has not seen).
TEST(ChipView, DropsOnlyWritesThatChangeNeitherChipNorView) {
  class ChipChangingNothing final : public vgm::ChipTarget {
   public:
    void Write(uint16_t, uint8_t) override {}
    void Generate(int16_t*, size_t) override {}
    bool WriteChangesNothing(uint8_t, uint16_t, uint8_t) const override { return true; }
  } nothing;
  CountingChip counting;
  ChipView view(nothing);
  view.Write(0xB0, 0x32);
  view.Write(0x43, 0x0A);
  view.Write(0xBD, 0x21);
  EXPECT_TRUE(view.WriteChangesNothing(0, 0xB0, 0x32));
  EXPECT_FALSE(view.WriteChangesNothing(0, 0xB0, 0x12));  // a key-off
  EXPECT_TRUE(view.WriteChangesNothing(0, 0x43, 0x0A));
  EXPECT_FALSE(view.WriteChangesNothing(0, 0x43, 0x0B));
  EXPECT_FALSE(view.WriteChangesNothing(0, 0xA0, 0x01));
  EXPECT_TRUE(view.WriteChangesNothing(0, 0xBD, 0x21));
  EXPECT_FALSE(view.WriteChangesNothing(0, 0xBD, 0x22));
  EXPECT_TRUE(view.WriteChangesNothing(1, 0xB0, 0x00));  // the second chip is not shown
  EXPECT_FALSE(ChipView(counting).WriteChangesNothing(0, 0x43, 0x00));  // the chip's word first
}

TEST(ChipView, NotesComeFromTheFrequencyNumberAndBlock) {
  struct Case {
    uint16_t fnum;
    uint8_t block;
    const char* note;
  };
  const Case cases[] = {
      {580, 4, "A-4"},  // 440.0 Hz
      {290, 5, "A-4"},  // the same pitch one block up
      {345, 4, "C-4"},  // 261.7 Hz
      {365, 4, "C#4"},  // 276.9 Hz, nearer C# than C or D
      {580, 7, "A-7"},  // 3,520 Hz
      {580, 0, "A-0"},  // 27.5 Hz
      {0, 4, "..."},    // no frequency: nothing to name
      {1, 0, "..."},    // 0.05 Hz: below any note
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChipNoteText(c.fnum, c.block), c.note) << c.fnum << " " << int(c.block);
}

TEST(ChipView, PassesEveryWriteOnAndReadsChannelsLevelsAndDrums) {
  CountingChip chip;
  ChipView view(chip);
  view.Write(0x43, 0x0A);  // channel 0's carrier: attenuation 10
  view.Write(0x40, 0x3F);  // its modulator: no effect on the level shown
  view.Write(0x55, 0x20);  // channel 8's carrier (slot 21)
  view.Write(0xA0, 0x44);
  view.Write(0xB0, 0x32);  // key on, block 4, fnum 0x244 = 580
  EXPECT_EQ(chip.writes.size(), 5u);
  const ChipChannelState& ch0 = view.channels()[0];
  EXPECT_TRUE(ch0.key_on);
  EXPECT_TRUE(ch0.struck);
  EXPECT_EQ(ch0.fnum, 580);
  EXPECT_EQ(ch0.block, 4);
  EXPECT_EQ(ch0.volume, 53);
  EXPECT_EQ(view.channels()[8].volume, 63 - 0x20);
  view.TakeStrikes();
  view.Write(0xB0, 0x32);  // still on: no new strike
  EXPECT_FALSE(view.channels()[0].struck);
  view.Write(0xB0, 0x12);
  EXPECT_FALSE(view.channels()[0].key_on);

  view.Write(0xBD, 0x30);  // rhythm mode, bass drum
  EXPECT_TRUE(view.rhythm());
  EXPECT_EQ(view.drums(), 0x10);
  EXPECT_TRUE(view.channels()[6].struck);
  EXPECT_FALSE(view.channels()[7].struck);
  view.Write(0xBD, 0x29);  // snare and hi-hat instead
  EXPECT_TRUE(view.channels()[7].struck);
  view.Write(0xBD, 0x0F);  // rhythm mode off: the drum bits mean nothing
  EXPECT_FALSE(view.rhythm());
  EXPECT_EQ(view.drums(), 0);

  int16_t out[8];
  view.Generate(out, 8);
  EXPECT_EQ(chip.generated, 8u);
}

TEST(ChipView, TheScreenShowsTitleTimeChannelsAndDrums) {
  LiveStatus s;
  s.file_name = "song.vgz";
  s.description = "A Title";
  s.is_module = false;
  s.elapsed_s = 65.25;
  s.total_s = 180;
  s.chip[0] = {"A-4", true, 0.5};
  s.chip[7] = {"SD", false, 1.0};
  s.drums = "SD HH";
  const std::string screen = FormatLiveScreen(s);
  EXPECT_EQ(
      screen.rfind("retrace-play  song.vgz\n  A Title\n01:05.25 / 03:00.00   volume 100%\n", 0), 0u)
      << screen;
  EXPECT_NE(screen.find(" ch  note  level   drums SD HH\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("  0  A-4 * ############............\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("  7  SD    ########################\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("  8  ...   ........................\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("left/right seek 10 s"), std::string::npos) << screen;
  for (size_t start = 0, end; (end = screen.find('\n', start)) != std::string::npos;
       start = end + 1)
    EXPECT_LE(end - start, 60u) << screen.substr(start, end - start);
}

}  // namespace
}  // namespace host::play
