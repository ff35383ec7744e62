// retrace-play playing a chip log live, as a user sees it: in a terminal (a pseudo-terminal from
// `script`), with SDL's dummy sound driver standing in for a card. The screen shows the log's GD3
// title, its length and what its channels play.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "formats/chiplog/gd3.h"
#include "formats/chiplog/vgm_writer.h"
#include "support/problem_print.h"
#include "temp_files.h"

RETRACE_REMOVE_TEMP_FILES_AT_END("live_vgm_test_");

namespace {

std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "live_vgm_test_" + std::to_string(getpid()) + "_" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
}

TEST(LiveChipLog, TheScreenShowsTheTitleAndTheNotesPlaying) {
  // One second of A-4 on channel 0.
  const std::string vgm = TempPath("titled.vgm"), screen = TempPath("screen.txt");
  formats::chiplog::Gd3Tag tag;
  tag.title = "A Tune With A Title";
  tag.creator = "test";
  problem::Problem error;
  ASSERT_TRUE(formats::chiplog::WriteVgmFile(vgm,
                                             {{0, 0x20, 0x01},
                                              {0, 0x23, 0x01},
                                              {0, 0x43, 0x00},
                                              {0, 0x63, 0xF0},
                                              {0, 0x83, 0x77},
                                              {0, 0xA0, 0x44},
                                              {0, 0xB0, 0x32}},
                                             1'000'000'000, error, tag))
      << error;
  const std::string command = "timeout 30 script -qfec 'SDL_AUDIODRIVER=dummy " +
                              std::string(RETRACE_PLAY_PATH) + " " + vgm +
                              "' /dev/null </dev/null >" + screen;
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);  // the log's end ends the player
  std::ifstream in(screen, std::ios::binary);
  const std::string shown{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The name is cut to the terminal's width: its start is enough.
  EXPECT_NE(shown.find("retrace-play  " + vgm.substr(vgm.rfind('/') + 1, 24)), std::string::npos)
      << shown;
  EXPECT_NE(shown.find("  A Tune With A Title"), std::string::npos) << shown;
  EXPECT_NE(shown.find(" / 00:01.00   volume 100%"), std::string::npos) << shown;
  EXPECT_NE(shown.find("  0  A-4 * #"), std::string::npos) << shown;
}

// An OPL3 log's screen: both banks side by side and the four-operator voices as one row each.
TEST(LiveChipLog, AnOpl3LogShowsBothBanksAndItsFourOperatorVoices) {
  const std::string screen = TempPath("screen.txt");
  const std::string command =
      "timeout 30 script -qfec 'SDL_AUDIODRIVER=dummy " + std::string(RETRACE_PLAY_PATH) + " " +
      OPL3_STREAMS_DIR + "/t19_full_mode_six_4op_rhythm_three_2op.vgm' /dev/null </dev/null >" +
      screen;
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(screen, std::ios::binary);
  const std::string shown{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The last frame drawn, from its cursor home on: the log's pairs are set up by then.
  const std::string last = shown.substr(std::min(shown.rfind("\x1b[H"), shown.size()));
  EXPECT_NE(last.find("bank 0      ch    note  pan level       bank 1"), std::string::npos) << last;
  EXPECT_NE(last.find(" 0+3   "), std::string::npos) << last;
  EXPECT_NE(last.find(" 9+12  "), std::string::npos) << last;
  EXPECT_NE(last.find(" 17    "), std::string::npos) << last;
  EXPECT_NE(last.find(" 1>2>3>4 "), std::string::npos) << last;
  EXPECT_EQ(last.find(" 3     "), std::string::npos) << last;  // part of 0+3
}

}  // namespace
