// retrace-play live on the engine as a user meets it: half a minute under SDL's dummy sound driver
// without an underrun, and in a terminal (tmux) the keys still working after Ctrl+Z and `fg`.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/child_process.h"
#include "temp_files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class LivePlay : public test_support::TempDirTest {
 protected:
  LivePlay() : TempDirTest("retrace_live_play_") {}
  void TearDown() override {
    if (!tmux_.empty()) Tmux("kill-server 2>/dev/null");
    TempDirTest::TearDown();
  }

  // tmux on a server of its own, its socket in the test's directory.
  int Tmux(const std::string& command) { return std::system((tmux_ + " " + command).c_str()); }
  std::string Pane() {
    Tmux("capture-pane -p > " + Path("pane.txt"));
    return test_support::ReadText(Path("pane.txt"));
  }
  bool PaneShows(const std::string& text) {
    return test_support::WaitFor([&] { return Pane().find(text) != std::string::npos; },
                                 std::chrono::seconds(10));
  }

  std::string tmux_;
};

TEST_F(LivePlay, HalfAMinuteUnderTheDummyDriverWithoutAnUnderrun) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("RETRACE_DEBUG", "1", 1);
  test_support::ChildProcess child(RETRACE_PLAY_PATH, {TUNE_RAD_PATH}, Path("run"));
  std::this_thread::sleep_for(30s);
  child.Signal(SIGINT);
  ASSERT_TRUE(child.Wait(std::chrono::seconds(10)));
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("RETRACE_DEBUG");
  EXPECT_EQ(child.ExitCode(), 130) << child.Err();
  const std::string err = child.Err();
  EXPECT_NE(err.find("paced by the sound device"), std::string::npos) << err;
  EXPECT_NE(err.find(" 0 underruns"), std::string::npos) << err;
}

TEST_F(LivePlay, AfterCtrlZAndFgTheScreenComesBackAndTheKeysWork) {
  if (std::system("command -v tmux >/dev/null") != 0) GTEST_SKIP() << "no tmux";
  tmux_ = "tmux -S '" + Path("tmux") + "' -f /dev/null";
  ASSERT_EQ(Tmux("new-session -d -x 100 -y 30 'env PS1=READY\\$ bash --norc --noprofile'"), 0);
  ASSERT_TRUE(PaneShows("READY$"));
  ASSERT_EQ(Tmux(std::string("send-keys 'SDL_AUDIODRIVER=dummy ") + RETRACE_PLAY_PATH + " " +
                 TUNE_RAD_PATH + "' Enter"),
            0);
  ASSERT_TRUE(PaneShows("left/right order")) << Pane();
  Tmux("send-keys C-z");
  ASSERT_TRUE(PaneShows("Stopped")) << Pane();
  // The shell has the terminal back as it was: what is typed is echoed.
  Tmux("send-keys 'echo typed-at-the-shell' Enter");
  ASSERT_TRUE(PaneShows("typed-at-the-shell\nREADY$")) << Pane();
  Tmux("send-keys fg Enter");
  ASSERT_TRUE(test_support::WaitFor(
      [&] {
        const std::string pane = Pane();
        return pane.rfind("retrace-play  ", 0) == 0 && pane.find("Stopped") == std::string::npos;
      },
      10s))
      << Pane();
  // The keys reach the player again: space pauses, q quits.
  Tmux("send-keys ' '");
  ASSERT_TRUE(PaneShows("PAUSED")) << Pane();
  Tmux("send-keys q");
  ASSERT_TRUE(PaneShows("READY$")) << Pane();
  Tmux("send-keys 'echo exit=$?' Enter");
  EXPECT_TRUE(PaneShows("exit=0")) << Pane();
}

// A list live: the file's place in it on the screen, n and p to the next and previous file, q
// ending the whole list.
TEST_F(LivePlay, AListStepsWithNAndP) {
  if (std::system("command -v tmux >/dev/null") != 0) GTEST_SKIP() << "no tmux";
  fs::copy_file(TUNE_RAD_PATH, Path("first.rad"));
  fs::copy_file(TUNE_RAD_PATH, Path("second.rad"));
  tmux_ = "tmux -S '" + Path("tmux") + "' -f /dev/null";
  ASSERT_EQ(Tmux("new-session -d -x 100 -y 30 'env PS1=READY\\$ bash --norc --noprofile'"), 0);
  ASSERT_TRUE(PaneShows("READY$"));
  ASSERT_EQ(Tmux(std::string("send-keys 'SDL_AUDIODRIVER=dummy ") + RETRACE_PLAY_PATH + " " +
                 Path("first.rad") + " " + Path("second.rad") + "' Enter"),
            0);
  ASSERT_TRUE(PaneShows("first.rad  (1/2)")) << Pane();
  EXPECT_TRUE(PaneShows("p/n file")) << Pane();
  Tmux("send-keys n");
  ASSERT_TRUE(PaneShows("second.rad  (2/2)")) << Pane();
  Tmux("send-keys p");
  ASSERT_TRUE(PaneShows("first.rad  (1/2)")) << Pane();
  Tmux("send-keys q");
  ASSERT_TRUE(PaneShows("READY$")) << Pane();
  Tmux("send-keys 'echo exit=$?' Enter");
  EXPECT_TRUE(PaneShows("exit=0")) << Pane();
}

}  // namespace
