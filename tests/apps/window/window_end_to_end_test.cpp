// The window front end as a person meets it, on a virtual X server: the picture on screen, the
// end by Escape and the end by a signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "apps/window/picture_layout.h"
#include "driver/main_sequence.h"
#include "host/image/frame_image.h"
#include "host/look/golden_frames.h"
#include "pc/machine.h"
#include "support/child_process.h"

namespace {

using namespace std::chrono_literals;
using apps::window::PictureRect;
using apps::window::Rect;
using test_support::Child;

constexpr int kScreenWidth = 1024, kScreenHeight = 768;
// Page 1 stands fully revealed from retrace 482 (6.88 s) to retrace 994 (14.2 s).
constexpr auto kScreenshotAfter = 10s;
constexpr uint64_t kRetraceAtScreenshot = 700;

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { StartDisplay(kScreenWidth, kScreenHeight); }
  void StartDisplay(int width, int height) {
    if (!test_support::ProgramAvailable("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    display_ = std::make_unique<test_support::VirtualDisplay>(width, height);
    ASSERT_TRUE(display_->Ok()) << "Xvfb did not start";
    dir_ = std::filesystem::temp_directory_path() /
           ("retrace_window_test_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    test_support::Kill(retrace_);
    test_support::Kill(window_manager_);
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // A window manager on the display, as on a desktop: it decorates, places and resizes windows.
  // Windows are made only once it has started up: one mapped while it is still starting may wait
  // seconds for it.
  void StartWindowManager() {
    if (!test_support::ProgramAvailable("openbox")) GTEST_SKIP() << "openbox is not installed";
    const std::string ready = Path("window_manager_ready");
    window_manager_ = test_support::Spawn({"openbox", "--startup", "touch " + ready},
                                          {{"DISPLAY", display_->Name()}});
    for (int i = 0; i < 200 && !std::filesystem::exists(ready); ++i) {
      std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(std::filesystem::exists(ready)) << "openbox did not start";
  }

  // Waits for retrace's first picture (RETRACE_DEBUG=1 says when), the show's start.
  bool WaitForFirstFrame() {
    for (int i = 0; i < 400; ++i) {
      if (test_support::ReadText(Path("stderr")).find("first frame shown") != std::string::npos) {
        return true;
      }
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // `video_driver`: SDL's video driver, or empty for SDL's own choice (X11 on the display).
  void StartRetrace(const std::string& video_driver = "",
                    const std::vector<std::string>& arguments = {}) {
    std::map<std::string, std::string> environment = {
        {"DISPLAY", display_->Name()},
        {"SDL_AUDIODRIVER", "dummy"},
        {"RETRACE_DEBUG", "1"},
        // SDL's system libraries (D-Bus, Mesa) leak at exit, from modules they have unloaded by
        // then, so no suppression can name them; our own code is leak-checked by the unit tests.
        {"ASAN_OPTIONS", "detect_leaks=0"}};
    if (!video_driver.empty()) environment["SDL_VIDEODRIVER"] = video_driver;
    std::vector<std::string> argv = {RETRACE_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    retrace_ = test_support::Spawn(argv, environment, Path("stdout"), Path("stderr"));
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  int X(const std::string& command) const {
    return std::system(("export DISPLAY=" + display_->Name() + "; " + command).c_str());
  }

  std::unique_ptr<test_support::VirtualDisplay> display_;
  std::filesystem::path dir_;
  Child retrace_;
  Child window_manager_;
};

// A screenshot: width, height and RGB bytes.
struct Shot {
  int w = 0, h = 0;
  std::string rgb;
  int At(int x, int y, int c) const {
    return static_cast<uint8_t>(rgb[(size_t(y) * w + x) * 3 + c]);
  }
};

// Reads a binary PPM as ImageMagick's import writes it.
Shot ReadPpm(const std::string& data) {
  Shot shot;
  int max = 0;
  int header = 0;
  if (std::sscanf(data.c_str(), "P6 %d %d %d%n", &shot.w, &shot.h, &max, &header) != 3) return {};
  shot.rgb = data.substr(static_cast<size_t>(header) + 1);
  if (shot.rgb.size() != size_t(shot.w) * shot.h * 3) return {};
  return shot;
}

struct Comparison {
  int wrong = 0;        // source pixels (outside the turning bars) shown in another colour
  int lit = 0;          // lit components of the recorded frame, to see it is a real picture
  int lit_outside = 0;  // lit screen pixels around the picture, which should be black
};

// Compares the picture in a window (or screen) of the shot's size with the recorder's frame:
// each source pixel's block, sampled at its centre. The border bars (rows 0..2 and 197..199)
// turn with the colour ring, so the exact moment differs; everything else stands still during
// a page's hold.
Comparison ComparePicture(const Shot& shot, const std::vector<uint8_t>& expected) {
  Comparison result;
  const Rect rect = PictureRect({shot.w, shot.h});
  for (int y = 0; y < shot.h; ++y) {
    for (int x = 0; x < shot.w; ++x) {
      const bool inside = x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h;
      if (!inside && (shot.At(x, y, 0) | shot.At(x, y, 1) | shot.At(x, y, 2))) ++result.lit_outside;
    }
  }
  for (int row = 3; row < 197; ++row) {
    for (int col = 0; col < 320; ++col) {
      const int x = rect.x + static_cast<int>((col + 0.5) * rect.w / 320);
      const int y = rect.y + static_cast<int>((row + 0.5) * rect.h / 200);
      bool same = true;
      for (int c = 0; c < 3; ++c) {
        const uint8_t want = expected[(row * 320 + col) * 3 + c];
        if (want) ++result.lit;
        if (std::abs(shot.At(x, y, c) - want) > 1) same = false;
      }
      if (!same) ++result.wrong;
    }
  }
  return result;
}

// The frame of `retrace` as the deterministic recorder makes it.
std::vector<uint8_t> RecordedFrame(uint64_t retrace) {
  pc::Machine machine(pc::MachineConfig{.chip_sound = false});
  std::vector<uint8_t> rgb;
  machine.OnFrame([&](const pc::Snapshot& s) {
    if (s.retrace == retrace) rgb = host::image::SnapshotToRgb(s);
  });
  machine.ScheduleBreak(
      static_cast<pc::TimeNs>((retrace + 2) * 359'200 * 1'000'000'000 / 25'175'000));
  machine.Run(RetraceMain);
  return rgb;
}

TEST_F(WindowTest, ShowsThePictureAt4To3AndEndsOnEscapeAfterTheClosingEffects) {
  StartRetrace();
  std::this_thread::sleep_for(kScreenshotAfter);
  ASSERT_FALSE(test_support::WaitExit(retrace_, 0ms)) << test_support::ReadText(Path("stderr"));
  ASSERT_EQ(X("import -window root -depth 8 ppm:" + Path("screen.ppm")), 0);
  const Shot screen = ReadPpm(test_support::ReadText(Path("screen.ppm")));
  ASSERT_EQ(screen.w, kScreenWidth);
  ASSERT_EQ(screen.h, kScreenHeight);

  // The picture fills a centred 4:3 rectangle, black around it.
  const Rect rect = PictureRect({kScreenWidth, kScreenHeight});
  EXPECT_EQ(rect.w * 3, rect.h * 4);
  EXPECT_EQ(rect.x, (kScreenWidth - rect.w) / 2);
  EXPECT_EQ(rect.y, (kScreenHeight - rect.h) / 2);
  const std::vector<uint8_t> expected = RecordedFrame(kRetraceAtScreenshot);
  ASSERT_EQ(expected.size(), 64000u * 3);
  const Comparison seen = ComparePicture(screen, expected);
  EXPECT_EQ(seen.lit_outside, 0);
  EXPECT_EQ(seen.wrong, 0);
  EXPECT_GT(seen.lit, 10000) << "the recorded frame should show the picture and a page";
  auto at = [&](int x, int y, int c) { return screen.At(x, y, c); };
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
  EXPECT_EQ(*code, 0) << test_support::ReadText(Path("stderr"));
  EXPECT_GT(seconds, 6.5);
  EXPECT_LT(seconds, 8.0);
  EXPECT_EQ(test_support::ReadText(Path("stdout")), "");
}

// Ctrl+C and SIGTERM are break requests, in a window and under the dummy driver, whose loop has
// nothing to look at and so waits for a wake: a signal that did not wake it would end the show
// only at its next look, a minute on.
TEST_F(WindowTest, CtrlCAndSigtermAreBreakRequests) {
  const struct {
    const char* video_driver;
    int signal_number;
  } cases[] = {{"", SIGTERM}, {"", SIGINT}, {"dummy", SIGTERM}, {"dummy", SIGINT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(*c.video_driver ? c.video_driver : "x11") + ", signal " +
                 std::to_string(c.signal_number));
    StartRetrace(c.video_driver);
    std::this_thread::sleep_for(2s);
    ASSERT_FALSE(test_support::WaitExit(retrace_, 0ms)) << test_support::ReadText(Path("stderr"));
    kill(retrace_.pid, c.signal_number);
    const std::optional<int> code = test_support::WaitExit(retrace_, 5s);
    ASSERT_TRUE(code) << "still running 5 s after the signal";
    EXPECT_EQ(*code, 255);
    // Under the dummy driver the sound path still runs; its report comes with RETRACE_DEBUG=1.
    EXPECT_NE(test_support::ReadText(Path("stderr")).find("underruns"), std::string::npos);
  }
  // Ctrl+C and Ctrl+Break typed in the window are the same break.
  for (const char* keys : {"ctrl+c", "ctrl+Pause"}) {
    SCOPED_TRACE(keys);
    StartRetrace();
    ASSERT_TRUE(WaitForFirstFrame()) << test_support::ReadText(Path("stderr"));
    // Without a window manager the window takes the focus a moment after it shows: until the
    // keys reach it, they are typed again.
    std::optional<int> code;
    for (int attempt = 0; attempt < 5 && !code; ++attempt) {
      ASSERT_EQ(X(std::string("xdotool key ") + keys), 0);
      code = test_support::WaitExit(retrace_, 1s);
    }
    ASSERT_TRUE(code) << "still running 5 s after the keys";
    EXPECT_EQ(*code, 255);
  }
  // A second signal does not wait for the show to end: the process ends by it at once. Two
  // different signals, as two of one kind sent together may arrive as one.
  StartRetrace("dummy");
  std::this_thread::sleep_for(2s);
  ASSERT_FALSE(test_support::WaitExit(retrace_, 0ms)) << test_support::ReadText(Path("stderr"));
  kill(retrace_.pid, SIGINT);
  kill(retrace_.pid, SIGTERM);
  const std::optional<int> code = test_support::WaitExit(retrace_, 5s);
  ASSERT_TRUE(code) << "still running 5 s after two signals";
  EXPECT_TRUE(*code == 128 + SIGINT || *code == 128 + SIGTERM) << *code;
}

// Under a window manager, every change of the window must bring the whole picture back, not only
// the parts of it that change (the colour ring, the sweeps): after F11, Alt+Enter and a resize.
TEST_F(WindowTest, AfterEachSwitchAndResizeUnderAWindowManagerTheWholePictureShows) {
  StartWindowManager();
  StartRetrace();
  ASSERT_TRUE(WaitForFirstFrame()) << test_support::ReadText(Path("stderr"));
  std::this_thread::sleep_for(7200ms);  // page 1 is fully revealed from 6.88 s to 14.2 s
  ASSERT_FALSE(test_support::WaitExit(retrace_, 0ms)) << test_support::ReadText(Path("stderr"));
  ASSERT_EQ(X("xdotool search --pid " + std::to_string(retrace_.pid) + " > " + Path("window_id")),
            0);
  const std::string ids = test_support::ReadText(Path("window_id"));
  const std::string window = ids.substr(0, ids.find('\n'));
  ASSERT_FALSE(window.empty()) << "no window of retrace's found";
  // A window manager that has only just started may leave the new window without the focus:
  // click on it, as a person would.
  ASSERT_EQ(X("xdotool windowactivate --sync " + window), 0);
  const std::vector<uint8_t> expected = RecordedFrame(kRetraceAtScreenshot);
  struct Step {
    const char* what;
    std::string command;
    int width = 0, height = 0;  // the window's size afterwards, where the step sets it
  };
  const Step steps[] = {
      {"F11 into a window", "xdotool key F11", 960, 720},
      {"Alt+Enter to full screen", "xdotool key alt+Return", kScreenWidth, kScreenHeight},
      {"Alt+Enter into a window again", "xdotool key alt+Return", 960, 720},
      {"a resize", "xdotool windowsize " + window + " 640 480", 640, 480},
  };
  int shot_number = 0;
  for (const Step& step : steps) {
    ASSERT_EQ(X(step.command), 0) << step.what;
    std::this_thread::sleep_for(700ms);
    const std::string file = Path("window" + std::to_string(shot_number++) + ".ppm");
    ASSERT_EQ(X("import -window " + window + " -depth 8 ppm:" + file), 0) << step.what;
    const Shot shot = ReadPpm(test_support::ReadText(file));
    ASSERT_GT(shot.w, 0) << step.what;
    EXPECT_EQ(shot.w, step.width) << step.what;
    EXPECT_EQ(shot.h, step.height) << step.what;
    const Comparison seen = ComparePicture(shot, expected);
    EXPECT_EQ(seen.wrong, 0) << step.what;
    EXPECT_EQ(seen.lit_outside, 0) << step.what;
  }
  EXPECT_GT(ComparePicture(ReadPpm(test_support::ReadText(Path("window0.ppm"))), expected).lit,
            10000);
}

// On a 1600 x 1200 screen (3 rows for each of the 400 scan lines) the picture is in the CRT look
// unless sharp pixels are asked for, and the window's CPU path draws the goldens the recorder and
// the page are held to. The bars (picture rows 0..2 and 197..199) turn with the colour ring, so
// the screen rows that depend on them are left out.
class WindowLookTest : public WindowTest {
 protected:
  void SetUp() override { StartDisplay(1600, 1200); }
};

TEST_F(WindowLookTest, CrtByDefaultOnALargeScreenAndSharpWhenAskedForAreTheGoldens) {
  for (const auto& golden : test_support::kGoldenFrames) {
    if (golden.width != 1600) continue;
    SCOPED_TRACE(golden.file);
    StartRetrace(
        "", golden.crt ? std::vector<std::string>{} : std::vector<std::string>{"--look", "sharp"});
    ASSERT_TRUE(WaitForFirstFrame()) << test_support::ReadText(Path("stderr"));
    std::this_thread::sleep_for(kScreenshotAfter);
    ASSERT_FALSE(test_support::WaitExit(retrace_, 0ms)) << test_support::ReadText(Path("stderr"));
    ASSERT_EQ(X("import -window root -depth 8 ppm:" + Path("screen.ppm")), 0);
    const Shot screen = ReadPpm(test_support::ReadText(Path("screen.ppm")));
    ASSERT_EQ(screen.w, 1600);
    ASSERT_EQ(screen.h, 1200);
    const std::vector<uint8_t> rgb(screen.rgb.begin(), screen.rgb.end());
    // Rows 0..2 reach screen row 21 (their six rows each and the next line's glow), 197..199
    // from row 1179.
    EXPECT_EQ(test_support::GoldenDifference(golden, rgb, 0, 24, 1176), 0);
    ::kill(retrace_.pid, SIGTERM);  // the report at the end names the look
    ASSERT_TRUE(test_support::WaitExit(retrace_, 10s));
    const std::string err = test_support::ReadText(Path("stderr"));
    EXPECT_NE(err.find(std::string("look ") + (golden.crt ? "crt" : "sharp")), std::string::npos)
        << err;
  }
}

// As a user meets it: no display at all, or one that names no server, and nothing else set.
// SDL would fall back to a driver that draws nowhere; retrace says so and ends.
TEST(WindowWithoutDisplayTest, SaysWhyAndPointsToTheRecorderWithinSeconds) {
  const std::string err_path = "/tmp/retrace_no_display_" + std::to_string(getpid());
  const std::string runtime_dir = err_path + "_runtime";
  std::filesystem::create_directories(runtime_dir);
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
  };
  const Case cases[] = {
      {"nothing set", {}},
      {"a login's runtime directory, no Wayland there", {{"XDG_RUNTIME_DIR", runtime_dir}}},
      {"a display with no server", {{"DISPLAY", ":1999"}}},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string> env = {{"DISPLAY", ""},         {"WAYLAND_DISPLAY", ""},
                                              {"XDG_RUNTIME_DIR", ""}, {"SDL_VIDEODRIVER", ""},
                                              {"SDL_AUDIODRIVER", ""}, {"RETRACE_DEBUG", ""}};
    // SDL's system libraries (D-Bus) leak at exit, as in the tests above.
    env["ASAN_OPTIONS"] = "detect_leaks=0";
    for (const auto& [name, value] : c.env) env[name] = value;
    const auto start = std::chrono::steady_clock::now();
    Child retrace = test_support::Spawn({RETRACE_BINARY}, env, "", err_path);
    const std::optional<int> code = test_support::WaitExit(retrace, 20s);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    test_support::Kill(retrace);
    const std::string err = test_support::ReadText(err_path);
    ASSERT_TRUE(code) << c.what << ": still running after 20 s";
    EXPECT_EQ(*code, 1) << c.what;
    EXPECT_LT(seconds, 5.0) << c.what;
    EXPECT_NE(err.find("retrace-record"), std::string::npos) << c.what << ": " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.what << ": " << err;
  }
  std::filesystem::remove(err_path);
  std::filesystem::remove_all(runtime_dir);
}

TEST(WindowCommandLineTest, HelpAndVersionOnStdoutAndABadOptionOnStderr) {
  const std::string out = "/tmp/retrace_command_line_" + std::to_string(getpid());
  struct Case {
    std::vector<std::string> argv;
    int code;
    const char* in_stdout;
    const char* in_stderr;
  };
  const Case cases[] = {
      {{RETRACE_BINARY, "--help"}, 0, "Exit status", ""},
      {{RETRACE_BINARY, "--frobnicate", "--version"}, 0, "retrace ", ""},
      {{RETRACE_BINARY, "--frobnicate"}, 2, "", "try 'retrace --help'"},
  };
  for (const Case& c : cases) {
    Child retrace = test_support::Spawn(c.argv, {{"DISPLAY", ""}}, out + ".out", out + ".err");
    const std::optional<int> code = test_support::WaitExit(retrace, 20s);
    test_support::Kill(retrace);
    ASSERT_TRUE(code) << c.argv[1];
    EXPECT_EQ(*code, c.code) << c.argv[1];
    const std::string o = test_support::ReadText(out + ".out"),
                      e = test_support::ReadText(out + ".err");
    EXPECT_NE(o.find(c.in_stdout), std::string::npos) << c.argv[1] << ": " << o;
    EXPECT_NE(e.find(c.in_stderr), std::string::npos) << c.argv[1] << ": " << e;
    // A usage error: what is wrong, then where to look.
    EXPECT_EQ(*c.in_stderr ? std::count(e.begin(), e.end(), '\n') : 0, *c.in_stderr ? 2 : 0);
    EXPECT_EQ(*c.in_stdout ? e.empty() : o.empty(), true) << c.argv[1];
  }
  std::filesystem::remove(out + ".out");
  std::filesystem::remove(out + ".err");
}

}  // namespace
