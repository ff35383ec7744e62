// The live view of a chip log: what the register writes say is playing, and the screen made of it.
#include "host/player/chip_view.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "apps/play/live_display.h"
#include "apps/play/screen_fit.h"
#include "host/player/chip_log_player.h"

namespace apps::play {
namespace {

class CountingChip final : public formats::chiplog::ChipTarget {
 public:
  void Write(uint16_t reg, uint8_t value) override { writes.emplace_back(reg, value); }
  void WriteChip(uint8_t chip, uint16_t reg, uint8_t value) override {
    if (chip == 0) Write(reg, value);
    second_chip_writes += chip == 1;
  }
  void Generate(int16_t* out, size_t count) override {
    for (size_t i = 0; i < count; ++i) out[i] = 0;
    generated += count;
  }
  std::vector<std::pair<uint16_t, uint8_t>> writes;
  size_t generated = 0;
  int second_chip_writes = 0;
};

struct ChipWrite {
  uint8_t chip;
  uint16_t reg;
  uint8_t value;
};

void Apply(host::player::ChipView& view, const std::vector<ChipWrite>& writes) {
  for (const ChipWrite& w : writes) view.WriteChip(w.chip, w.reg, w.value);
}

// An OPL3 with NEW set; pair 0 (channels 0 and 3) enabled, its first channel panned left and its
// second right; op2 (slot offset 3) at full level, op1, op3 and op4 silent; A-4 keyed on.
std::vector<ChipWrite> Pair0WithOp2Loud(uint8_t con_first, uint8_t con_second) {
  return {{0, 0x105, 1},
          {0, 0x104, 0x01},
          {0, 0xC0, static_cast<uint8_t>(0x10 | con_first)},
          {0, 0xC3, static_cast<uint8_t>(0x20 | con_second)},
          {0, 0x40, 0x3F},
          {0, 0x43, 0x00},
          {0, 0x48, 0x3F},
          {0, 0x4B, 0x3F},
          {0, 0xA0, 0x44},
          {0, 0xB0, 0x32}};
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
    EXPECT_EQ(host::player::ChipNoteText(c.fnum, c.block), c.note) << c.fnum << " " << int(c.block);
}

TEST(ChipView, PassesEveryWriteOnAndReadsChannelsLevelsAndDrums) {
  CountingChip chip;
  host::player::ChipView view(chip);
  view.Write(0x43, 0x0A);  // channel 0's carrier: attenuation 10
  view.Write(0x40, 0x3F);  // its modulator: no effect on the level shown
  view.Write(0x55, 0x20);  // channel 8's carrier (slot 21)
  view.Write(0xA0, 0x44);
  view.Write(0xB0, 0x32);  // key on, block 4, fnum 0x244 = 580
  EXPECT_EQ(chip.writes.size(), 5u);
  const host::player::ChipChannelState& ch0 = view.channels()[0];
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

// What the view reads of an OPL3's pairs and second bank and of a dual log's second chip.
TEST(ChipView, ReadsPairsBanksPansAndTheSecondChip) {
  using Pair = host::player::ChipChannelState::Pair;
  struct Case {
    const char* what;
    int shown_chips;
    std::vector<ChipWrite> writes;
    int channel;
    Pair pair;
    uint8_t connection;
    uint8_t volume;
    bool left, right, key_on;
  };
  std::vector<ChipWrite> pair0_key_off_second = Pair0WithOp2Loud(0, 0);
  pair0_key_off_second.push_back({0, 0xB3, 0x12});
  std::vector<ChipWrite> pair0_new_cleared = Pair0WithOp2Loud(0, 1);
  pair0_new_cleared.push_back({0, 0x105, 0});
  const Case cases[] = {
      {"1>2>3>4: only op4 is heard", 1, Pair0WithOp2Loud(0, 0), 0, Pair::kFirst, 0, 0, false, true,
       true},
      {"1>2+3>4: op2 is heard", 1, Pair0WithOp2Loud(0, 1), 0, Pair::kFirst, 1, 63, false, true,
       true},
      {"1+2>3>4: op1 and op4", 1, Pair0WithOp2Loud(1, 0), 0, Pair::kFirst, 2, 0, false, true, true},
      {"the second channel is part of the voice, keyed with the first", 1, Pair0WithOp2Loud(0, 0),
       3, Pair::kSecond, 0, 0, false, true, true},
      {"a key off through the second is dropped", 1, pair0_key_off_second, 3, Pair::kSecond, 0, 0,
       false, true, true},
      {"NEW cleared: still four operators", 1, pair0_new_cleared, 0, Pair::kFirst, 1, 63, false,
       true, true},
      {"0x104 before NEW: two channels, the first's key copied to the second",
       1,
       {{0, 0x104, 0x01}, {0, 0x105, 1}, {0, 0xA0, 0x44}, {0, 0xB0, 0x32}, {0, 0xB3, 0x00}},
       3,
       Pair::kNone,
       0,
       63,
       true,
       true,
       true},
      {"0x104 with NEW clear pairs nothing, and pans are both",
       1,
       {{0, 0x104, 0x01}, {0, 0xC0, 0x10}, {0, 0x43, 0x05}, {0, 0xB0, 0x20}},
       0,
       Pair::kNone,
       0,
       58,
       true,
       true,
       true},
      {"a pair in bank 1: channels 9 and 12, 1+2>3+4",
       1,
       {{0, 0x105, 1},
        {0, 0x104, 0x08},
        {0, 0x1C0, 0x01},
        {0, 0x1C3, 0x31},
        {0, 0x140, 0x00},
        {0, 0x143, 0x3F},
        {0, 0x148, 0x3F},
        {0, 0x14B, 0x3F},
        {0, 0x1B0, 0x20}},
       9,
       Pair::kFirst,
       3,
       63,
       true,
       true,
       true},
      {"bank 1's last channel, additive: its modulator counts",
       1,
       {{0, 0x105, 1}, {0, 0x1C8, 0x11}, {0, 0x152, 0x01}, {0, 0x155, 0x3F}, {0, 0x1B8, 0x20}},
       17,
       Pair::kNone,
       0,
       62,
       true,
       false,
       true},
      {"a dual log's second chip as channels 9-17",
       2,
       {{1, 0x45, 0x02}, {1, 0xB2, 0x20}},
       11,
       Pair::kNone,
       0,
       61,
       true,
       true,
       true},
      {"a second YMF262 is heard only",
       1,
       {{1, 0x45, 0x02}, {1, 0xB2, 0x20}},
       11,
       Pair::kNone,
       0,
       0,
       true,
       true,
       false},
  };
  for (const Case& c : cases) {
    CountingChip chip;
    host::player::ChipView view(chip, c.shown_chips);
    Apply(view, c.writes);
    const host::player::ChipChannelState& ch = view.channels()[static_cast<size_t>(c.channel)];
    EXPECT_EQ(ch.pair, c.pair) << c.what;
    if (c.pair == Pair::kFirst) {
      EXPECT_EQ(ch.connection, c.connection) << c.what;
    }
    EXPECT_EQ(ch.volume, c.volume) << c.what;
    EXPECT_EQ(ch.left, c.left) << c.what;
    EXPECT_EQ(ch.right, c.right) << c.what;
    EXPECT_EQ(ch.key_on, c.key_on) << c.what;
    // Every write reaches the chip, whichever it is for.
    EXPECT_EQ(chip.writes.size() + static_cast<size_t>(chip.second_chip_writes), c.writes.size())
        << c.what;
  }
}

std::vector<std::string> Lines(const std::string& screen) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = screen.find('\n', start)) != std::string::npos;
       start = end + 1)
    lines.push_back(screen.substr(start, end - start));
  return lines;
}

// The rows a listener sees, from the writes through to the screen.
TEST(ChipView, TheScreenShowsBothBanksPairsAndBothChips) {
  struct Case {
    const char* what;
    ChipScreen screen;
    std::vector<ChipWrite> writes;
    std::vector<std::string> lines;   // whole lines of the screen
    std::vector<std::string> absent;  // lines starting so are not there
  };
  std::vector<ChipWrite> opl3 = Pair0WithOp2Loud(0, 1);
  const std::vector<ChipWrite> more = {
      {0, 0x104, 0x09},  // pair 3 too: channels 9 and 12
      {0, 0x1C0, 0x01},
      {0, 0x1C3, 0x31},
      {0, 0x140, 0x00},
      {0, 0x143, 0x3F},
      {0, 0x148, 0x3F},
      {0, 0x14B, 0x3F},
      {0, 0x1A0, 0x44},
      {0, 0x1B0, 0x2E},
      {0, 0x1C8, 0x10},  // channel 17 on the
                         // left alone, C-4
      {0, 0x155, 0x00},
      {0, 0x1A8, 0x59},
      {0, 0x1B8, 0x31},
      {0, 0xBD, 0x30},  // BD
  };
  opl3.insert(opl3.end(), more.begin(), more.end());
  const Case cases[] = {
      {"an OPL3: pairs as one row, bank 1 on the right",
       ChipScreen::kOpl3,
       opl3,
       {"00:00.00 / 00:10.00   volume 100%   drums BD",
        " ch    note  pan level       bank 0      ch    note  pan level       bank 1",
        " 0+3   A-4 * R  ############ 1>2+3>4     9+12  A-3 * LR ############ 1+2>3+4",
        " 1     ...   LR ............             10    ...   LR ............",
        " 2     ...   LR ............             11    ...   LR ............",
        " 4     ...   LR ............             13    ...   LR ............",
        " 6     BD    LR ############             15    ...   LR ............",
        " 8     ...   LR ............             17    C-4 * L  ############"},
       {" 3 ", " 1+4", "12 "}},
      {"two OPL2s: the first on the left, the second on the right",
       ChipScreen::kDualOpl2,
       {{1, 0x43, 0x00}, {1, 0xA0, 0x44}, {1, 0xB0, 0x32}, {1, 0xBD, 0x30}, {0, 0xB8, 0x2E}},
       {"00:00.00 / 00:10.00   volume 100%   drums right BD",
        " ch  note  level   chip 1 (left)        ch  note  level   chip 2 (right)",
        "  0  ...   ........................      0  A-4 * ########################",
        "  6  ...   ........................      6  BD    ########################",
        "  8  G-3 * ########################      8  ...   ........................"},
       {"  9", " 9"}},
  };
  for (const Case& c : cases) {
    CountingChip chip;
    host::player::ChipView view(chip, c.screen == ChipScreen::kDualOpl2 ? 2 : 1);
    Apply(view, c.writes);
    LiveStatus s;
    s.file_name = "log.vgm";
    s.is_module = false;
    s.total_s = 10;
    s.chip_screen = c.screen;
    UpdateChipRows(view, s, 0);
    const std::string screen = FormatLiveScreen(s);
    const std::vector<std::string> lines = Lines(screen);
    for (const std::string& line : c.lines)
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << c.what << ": no line\n"
                                                                          << line << "\nin\n"
                                                                          << screen;
    for (const std::string& start : c.absent)
      for (const std::string& line : lines) EXPECT_NE(line.rfind(start, 0), 0u) << c.what << line;

    // The whole of it fits an 80x24 terminal as it is; a short one keeps the clock and the rows.
    const std::vector<std::string> fitted = FitScreen(screen, 80, 24);
    EXPECT_EQ(fitted, std::vector<std::string>(lines.begin(), lines.end())) << c.what;
    // Rows for the clock and the channels' rows.
    const int rows = 1 + static_cast<int>(std::count_if(lines.begin(), lines.end(), [](auto& l) {
                       return l.size() > 2 && l[0] == ' ' && l[1] != 'c';
                     }));
    const std::vector<std::string> short_one = FitScreen(screen, 80, rows);
    ASSERT_EQ(short_one.size(), static_cast<size_t>(rows)) << c.what;
    EXPECT_EQ(short_one[0].rfind("00:00.00", 0), 0u) << c.what << short_one[0];
    EXPECT_EQ(short_one[1].rfind(c.screen == ChipScreen::kOpl3 ? " 0+3" : "  0", 0), 0u)
        << c.what << short_one[1];
  }
}

// A write the chip would drop is dropped only where the view shows the same either way (an
// alias may have given the chip a value the view has not seen).
TEST(ChipView, DropsOnlyWritesThatChangeNeitherChipNorView) {
  class ChipChangingNothing final : public formats::chiplog::ChipTarget {
   public:
    void Write(uint16_t, uint8_t) override {}
    void Generate(int16_t*, size_t) override {}
    bool WriteChangesNothing(uint8_t, uint16_t, uint8_t) const override { return true; }
  } nothing;
  CountingChip counting;
  host::player::ChipView view(nothing);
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
  EXPECT_FALSE(host::player::ChipView(counting).WriteChangesNothing(
      0, 0x43, 0x00));  // the chip's word first
  // An OPL3's second bank and a dual log's second chip are shown: their rows count too.
  host::player::ChipView opl3(nothing);
  opl3.Write(0x105, 0x01);
  opl3.Write(0x1B0, 0x32);
  EXPECT_TRUE(opl3.WriteChangesNothing(0, 0x1B0, 0x32));
  EXPECT_FALSE(opl3.WriteChangesNothing(0, 0x1B0, 0x12));
  EXPECT_FALSE(opl3.WriteChangesNothing(0, 0x104, 0x01));  // a pair routed anew
  host::player::ChipView dual(nothing, 2);
  dual.WriteChip(1, 0xB0, 0x32);
  EXPECT_TRUE(dual.WriteChangesNothing(1, 0xB0, 0x32));
  EXPECT_FALSE(dual.WriteChangesNothing(1, 0xB0, 0x12));
}

}  // namespace
}  // namespace apps::play
