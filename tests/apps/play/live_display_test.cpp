// The live player's key parsing and screen text.
#include <gtest/gtest.h>

#include "apps/play/live_display.h"
#include "apps/play/screen_fit.h"
#include "apps/play/terminal.h"

namespace apps::play {
namespace {

TEST(LiveKeys, BytesFromTheTerminalBecomeKeys) {
  using K = Key;
  struct Case {
    std::string bytes;
    std::vector<Key> keys;
  };
  const Case cases[] = {
      {" ", {K::kPause}},
      {"\x1b[D\x1b[C", {K::kPrevious, K::kNext}},
      {"\x1bOD", {K::kPrevious}},  // application cursor mode
      {"+=-_", {K::kLouder, K::kLouder, K::kSofter, K::kSofter}},
      {"\x1bOk\x1bOm", {K::kLouder, K::kSofter}},  // the keypad in application mode
      {"q", {K::kQuit}},
      {"\x1b", {K::kQuit}},                                     // Escape alone
      {"pNn", {K::kPreviousFile, K::kNextFile, K::kNextFile}},  // a list's files
      {"\x1b[A\x1b[B", {}},                                     // up and down mean nothing
      {"x\x1b[5~", {}},  // other keys and sequences are ignored
      {"\x1b[C q", {K::kNext, K::kPause, K::kQuit}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseKeys(c.bytes), c.keys) << c.bytes;
}

TEST(LiveScreen, ShowsPositionChannelsAndNotes) {
  EXPECT_EQ(NoteText(1, 4), "C#4");
  EXPECT_EQ(NoteText(12, 4), "C-5");  // note 12 is the C above the octave
  EXPECT_EQ(NoteText(9, 2), "A-2");
  EXPECT_EQ(NoteText(15, 0), "---");
  EXPECT_EQ(NoteText(0, 3), "...");

  LiveStatus s;
  s.file_name = "tune.rad";
  s.description = "a tune";
  s.position.order_position = 2;
  s.position.order_length = 6;
  s.position.pattern = 4;
  s.position.line = 17;
  s.position.speed = 6;
  s.elapsed_s = 75.5;
  s.volume = 0.5;
  s.paused = true;
  s.channels[3].last = {true, 9, 2, 1, 0xC, 40};
  s.channels[3].level = 0.5;
  const std::string screen = FormatLiveScreen(s);
  EXPECT_NE(screen.find("tune.rad"), std::string::npos);
  EXPECT_NE(screen.find("a tune"), std::string::npos);
  EXPECT_NE(screen.find("01:15.50  order   2/6    pattern  4  line 17  speed  6"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("volume 50%  PAUSED"), std::string::npos) << screen;
  EXPECT_NE(screen.find("  3  A-2  01  C  40  ############............"), std::string::npos)
      << screen;
  EXPECT_NE(screen.find("  0  ...  ..  .  ..  ........................"), std::string::npos)
      << screen;
}

// A small terminal shows the position and the channels, nothing wraps, and no line is drawn in
// the last column.
TEST(LiveScreen, FitsASmallTerminal) {
  LiveStatus s;
  s.file_name = "tune.rad";
  s.description = "a tune";
  const std::string screen = FormatLiveScreen(s);
  const std::vector<std::string> full = FitScreen(screen, 100, 40);
  EXPECT_EQ(full.size(), 16u);  // the whole screen as it is
  EXPECT_EQ(full.front(), "retrace-play  tune.rad");

  const std::vector<std::string> small = FitScreen(screen, 40, 10);
  ASSERT_EQ(small.size(), 10u);
  EXPECT_EQ(small[0].rfind("00:00.00  order", 0), 0u) << small[0];
  for (int c = 0; c < 9; ++c) {
    EXPECT_EQ(small[static_cast<size_t>(c + 1)].rfind("  " + std::to_string(c) + "  ", 0), 0u)
        << small[static_cast<size_t>(c + 1)];
  }
  for (const std::string& line : small) EXPECT_LE(line.size(), 39u) << line;

  // Rows to spare: the title and the keys come back before the description.
  const std::vector<std::string> medium = FitScreen(screen, 80, 13);
  ASSERT_EQ(medium.size(), 13u);
  EXPECT_EQ(medium[0], "retrace-play  tune.rad");
  EXPECT_EQ(medium[12].rfind("space pause", 0), 0u) << medium[12];

  // A tiny one still gets a line, cut to fit.
  const std::vector<std::string> tiny = FitScreen(screen, 5, 1);
  ASSERT_EQ(tiny.size(), 1u);
  EXPECT_EQ(tiny[0], "00:0");
}

}  // namespace
}  // namespace apps::play
