// The window front end as a person meets it, on a virtual X server: the picture on screen, the
// end by Escape and the end by a signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "driver/main_sequence.h"
#include "host/image/frame_image.h"
#include "host/window/child_process.h"
#include "host/window/picture_layout.h"
#include "pc/machine.h"

namespace {

using namespace std::chrono_literals;
using host::window::PictureRect;
using host::window::Rect;
using test_support::Child;

constexpr int kScreenWidth = 1024, kScreenHeight = 768;
// Page 1 stands fully revealed from retrace 482 (6.88 s) to retrace 994 (14.2 s).
constexpr auto kScreenshotAfter = 10s;
constexpr uint64_t kRetraceAtScreenshot = 700;

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::ProgramAvailable("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    display_ = std::make_unique<test_support::VirtualDisplay>(kScreenWidth, kScreenHeight);
    ASSERT_TRUE(display_->Ok()) << "Xvfb did not start";
    dir_ = std::filesystem::temp_directory_path() /
           ("retrace_window_test_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    test_support::Kill(retrace_);
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  void StartRetrace() {
    retrace_ = test_support::Spawn(
        {RETRACE_BINARY},
        {{"DISPLAY", display_->Name()},
         {"SDL_AUDIODRIVER", "dummy"},
         {"RETRACE_DEBUG", "1"},
         // SDL's system libraries (D-Bus, Mesa) leak at exit, from modules they have unloaded by
         // then, so no suppression can name them; our own code is leak-checked by the unit tests.
         {"ASAN_OPTIONS", "detect_leaks=0"}},
        Path("stdout"), Path("stderr"));
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  int X(const std::string& command) const {
    return std::system(("DISPLAY=" + display_->Name() + " " + command).c_str());
  }

  std::unique_ptr<test_support::VirtualDisplay> display_;
  std::filesystem::path dir_;
  Child retrace_;
};

// The frame of `retrace` as the deterministic recorder makes it.
std::vector<uint8_t> RecordedFrame(uint64_t retrace) {
  pc::Machine machine(pc::MachineConfig{.chip_sound = false});
  std::vector<uint8_t> rgb;
  machine.OnFrame([&](const pc::Snapshot& s) {
    if (s.retrace == retrace) rgb = host::SnapshotToRgb(s);
  });
  machine.ScheduleBreak(
      static_cast<pc::TimeNs>((retrace + 2) * 359'200 * 1'000'000'000 / 25'175'000));
  machine.Run(RetraceMain);
  return rgb;
}

TEST_F(WindowTest, ShowsThePictureAt4To3AndEndsOnEscapeAfterTheClosingEffects) {
  StartRetrace();
  std::this_thread::sleep_for(kScreenshotAfter);
  ASSERT_FALSE(test_support::WaitExit(retrace_, 0ms)) << test_support::ReadFile(Path("stderr"));
  ASSERT_EQ(X("import -window root -depth 8 rgb:" + Path("screen.rgb")), 0);
  const std::string screen = test_support::ReadFile(Path("screen.rgb"));
  ASSERT_EQ(screen.size(), size_t{kScreenWidth} * kScreenHeight * 3);

  // The picture fills a centred 4:3 rectangle, black around it.
  const Rect rect = PictureRect({kScreenWidth, kScreenHeight});
  EXPECT_EQ(rect.w * 3, rect.h * 4);
  EXPECT_EQ(rect.x, (kScreenWidth - rect.w) / 2);
  EXPECT_EQ(rect.y, (kScreenHeight - rect.h) / 2);
  auto at = [&](int x, int y, int c) {
    return static_cast<uint8_t>(screen[(size_t(y) * kScreenWidth + x) * 3 + c]);
  };
  int lit_outside = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const bool inside = x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h;
      if (!inside && (at(x, y, 0) | at(x, y, 1) | at(x, y, 2))) ++lit_outside;
    }
  }
  EXPECT_EQ(lit_outside, 0);

  // Each source pixel's block, sampled at its centre, has the recorded colour. The border bars
  // (rows 0..2 and 197..199) turn with the colour ring, so the exact moment differs; everything
  // else stands still during the hold.
  const std::vector<uint8_t> expected = RecordedFrame(kRetraceAtScreenshot);
  ASSERT_EQ(expected.size(), 64000u * 3);
  int wrong = 0, lit = 0;
  for (int row = 3; row < 197; ++row) {
    for (int col = 0; col < 320; ++col) {
      const int x = rect.x + static_cast<int>((col + 0.5) * rect.w / 320);
      const int y = rect.y + static_cast<int>((row + 0.5) * rect.h / 200);
      bool same = true;
      for (int c = 0; c < 3; ++c) {
        const uint8_t want = expected[(row * 320 + col) * 3 + c];
        if (want) ++lit;
        if (std::abs(at(x, y, c) - want) > 1) same = false;
      }
      if (!same) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(lit, 10000) << "the recorded frame should show the picture and a page";
  // The bars are there too, in some phase of the ring.
  int bar_lit = 0;
  for (int col = 0; col < 320; ++col) {
    const int x = rect.x + static_cast<int>((col + 0.5) * rect.w / 320);
    const int y = rect.y + static_cast<int>(1.5 * rect.h / 200);
    if (at(x, y, 0) | at(x, y, 1) | at(x, y, 2)) ++bar_lit;
  }
  EXPECT_GT(bar_lit, 200);

  // Escape, held as briefly as a person would: the hide, the wipe and the fade follow
  // (354 + 64 + 64 retraces, 6.88 s), then the program ends with code 0.
  ASSERT_EQ(X("xdotool keydown Escape"), 0);
  const auto pressed = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(150ms);
  ASSERT_EQ(X("xdotool keyup Escape"), 0);
  const std::optional<int> code = test_support::WaitExit(retrace_, 20s);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
  ASSERT_TRUE(code) << "still running 20 s after Escape";
  EXPECT_EQ(*code, 0) << test_support::ReadFile(Path("stderr"));
  EXPECT_GT(seconds, 6.5);
  EXPECT_LT(seconds, 8.0);
  EXPECT_EQ(test_support::ReadFile(Path("stdout")), "");
}

TEST_F(WindowTest, SigtermIsABreakRequest) {
  StartRetrace();
  std::this_thread::sleep_for(3s);
  ASSERT_FALSE(test_support::WaitExit(retrace_, 0ms)) << test_support::ReadFile(Path("stderr"));
  kill(retrace_.pid, SIGTERM);
  const std::optional<int> code = test_support::WaitExit(retrace_, 5s);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 255);
  // Under the dummy driver the sound path still runs; its report comes with RETRACE_DEBUG=1.
  EXPECT_NE(test_support::ReadFile(Path("stderr")).find("underruns"), std::string::npos);
}

TEST(WindowWithoutDisplayTest, SaysWhyAndPointsToTheRecorder) {
  Child retrace = test_support::Spawn(
      {RETRACE_BINARY}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", "x11"}}, "",
      "/tmp/retrace_no_display_" + std::to_string(getpid()));
  const std::optional<int> code = test_support::WaitExit(retrace, 20s);
  const std::string err =
      test_support::ReadFile("/tmp/retrace_no_display_" + std::to_string(getpid()));
  std::filesystem::remove("/tmp/retrace_no_display_" + std::to_string(getpid()));
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 1);
  EXPECT_NE(err.find("retrace-record"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

}  // namespace
