// retrace-record --video end to end: the file as ffprobe and ffmpeg read it back.
#include <gtest/gtest.h>

#include <unistd.h>
#include <fstream>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "apps/record/options.h"
#include "apps/record/recorder.h"
#include "driver/main_sequence.h"
#include "host/image/frame_image.h"
#include "pc/machine.h"
#include "support/problem_print.h"
#include "temp_files.h"

namespace {

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// "key=value" lines of ffprobe, per stream type.
std::map<std::string, std::string> Probe(const std::string& path, const std::string& stream) {
  std::map<std::string, std::string> fields;
  std::istringstream lines(Shell("ffprobe -v error -count_frames -select_streams " + stream +
                                 " -show_entries stream=codec_name,nb_read_frames,avg_frame_rate,"
                                 "sample_rate,width,height:format=duration -of default=nw=1 '" +
                                 path + "'"));
  for (std::string line; std::getline(lines, line);) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return fields;
}

double Rate(const std::string& fraction) {
  const size_t slash = fraction.find('/');
  if (slash == std::string::npos) return 0;
  return std::stod(fraction.substr(0, slash)) / std::stod(fraction.substr(slash + 1));
}

class VideoRecordTest : public test_support::TempDirTest {
 protected:
  VideoRecordTest() : TempDirTest("retrace_video_test_") {}
  void SetUp() override {
    if (Shell("command -v ffprobe").empty()) GTEST_SKIP() << "ffprobe is not installed";
    TempDirTest::SetUp();
  }

  int Record(const std::vector<std::string>& args) {
    apps::record::RecordOptions options;
    problem::Problem error;
    EXPECT_TRUE(apps::record::ParseRecordOptions(args, options, error)) << error;
    std::ostringstream out, err;
    const int code = apps::record::RunRecorder(options, RetraceMain, out, err);
    EXPECT_EQ(out.str(), "");
    return code;
  }
};

// The frames of `seconds` of the show that differ from the one before (the first counts).
int DistinctFrames(pc::TimeNs seconds_ns) {
  pc::Machine machine(pc::MachineConfig{.chip_sound = false});
  std::vector<uint8_t> before;
  int distinct = 0;
  machine.OnFrame([&](const pc::Snapshot& s) {
    std::vector<uint8_t> rgb = host::image::SnapshotToRgb(s);
    if (rgb != before) ++distinct;
    before = std::move(rgb);
  });
  machine.ScheduleBreak(seconds_ns);
  machine.Run(RetraceMain);
  return distinct;
}

// The number of frames `path` shows at a constant `rate` (repeats filled in by their times).
size_t FramesAtRate(const std::string& path, const std::string& rate) {
  return Shell("ffmpeg -v error -i '" + path + "' -vf fps=" + rate +
               ",scale=16:12 -pix_fmt gray -f rawvideo -")
             .size() /
         (16 * 12);
}

// 30 s of show at the VGA's rate and at 60 fps. The size is kept small so the test stays quick;
// the frame count and timing do not depend on it.
TEST_F(VideoRecordTest, ThirtySecondsAtTheVgaRateAndAtSixty) {
  // At the VGA's rate a repeated frame is not stored; the file still shows 2,103 frames in 30 s.
  // The last frame is stored even when it repeats, so the file lasts to the end.
  const int distinct = DistinctFrames(30'000'000'000);
  ASSERT_LT(distinct, 2103 * 3 / 4);
  struct Case {
    std::string file;
    std::vector<std::string> extra;
    int frames_shown;
    int frames_stored_at_least, frames_stored_at_most;
    double fps;
    std::string rate;
  };
  const Case cases[] = {
      {"s.mkv", {}, 2103, distinct, distinct + 1, 70.086, "125875/1796"},
      {"s60.mp4", {"--fps", "60"}, 1800, 1799, 1801, 60.0, "60"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--seconds",  "30",           "--video",
                                     Path(c.file), "--video-size", "320x240"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(Record(args), 0) << c.file;  // ended at the end of --seconds

    auto video = Probe(Path(c.file), "v");
    EXPECT_EQ(video["codec_name"], "h264") << c.file;
    EXPECT_EQ(video["width"], "320");
    EXPECT_EQ(video["height"], "240");
    EXPECT_GE(std::stoi(video["nb_read_frames"]), c.frames_stored_at_least) << c.file;
    EXPECT_LE(std::stoi(video["nb_read_frames"]), c.frames_stored_at_most) << c.file;
    EXPECT_NEAR(static_cast<double>(FramesAtRate(Path(c.file), c.rate)), c.frames_shown, 1)
        << c.file;
    EXPECT_NEAR(Rate(video["avg_frame_rate"]), c.fps, 0.001) << c.file;
    EXPECT_NEAR(std::stod(video["duration"]), 30.0, 0.05) << c.file;
    auto audio = Probe(Path(c.file), "a");
    EXPECT_EQ(audio["codec_name"], "aac") << c.file;
    EXPECT_EQ(audio["sample_rate"], "48000") << c.file;
    // AAC frames of 1,024 samples: 30 s at 48 kHz is 1,406.25 of them.
    EXPECT_NEAR(std::stoi(audio["nb_read_frames"]), 1407, 2) << c.file;
  }
}

// Lossless at 640 x 600, where every pixel is a whole 2 x 3 block: a decoded frame is the
// recorder's frame, pixel for pixel. During the fade-in every other frame repeats the one before,
// and each stored one is written into a buffer that held an older picture.
TEST_F(VideoRecordTest, LosslessFramesAreTheShowsPixelsInBlocks) {
  ASSERT_EQ(Record({"--seconds", "1.6", "--video", Path("l.mkv"), "--video-size", "1600x1200",
                    "--lossless"}),
            0);
  auto audio = Probe(Path("l.mkv"), "a");
  EXPECT_EQ(audio["codec_name"], "flac");
  EXPECT_EQ(Probe(Path("l.mkv"), "v")["codec_name"], "ffv1");

  // Black; the first repeat; in the fade-in, a changed frame and its repeat; the last one.
  const std::set<uint64_t> kRetraces = {1, 49, 50, 100, 101, 112};
  std::map<uint64_t, std::vector<uint8_t>> expected;
  pc::Machine machine(pc::MachineConfig{.chip_sound = false});
  machine.OnFrame([&](const pc::Snapshot& s) {
    if (kRetraces.count(s.retrace)) expected[s.retrace] = host::image::SnapshotToRgb(s);
  });
  machine.ScheduleBreak(1'600'000'000);
  machine.Run(RetraceMain);
  ASSERT_EQ(expected.size(), kRetraces.size());
  EXPECT_EQ(expected[50], expected[49]);
  EXPECT_EQ(expected[101], expected[100]);
  for (const auto& [retrace, rgb] : expected) {
    // Frame k of the file follows retrace k; the first one in the file is retrace 1. Repeated
    // frames are not stored: the constant rate puts them back.
    const std::string raw =
        Shell("ffmpeg -v error -i '" + Path("l.mkv") + "' -vf 'fps=125875/1796,select=eq(n\\," +
              std::to_string(retrace - 1) + ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    ASSERT_EQ(raw.size(), 1600u * 1200 * 3) << retrace;
    int wrong = 0, lit = 0;
    for (int y = 0; y < 1200; ++y) {
      for (int x = 0; x < 1600; ++x) {
        for (int c = 0; c < 3; ++c) {
          const uint8_t want = rgb[((y / 6) * 320 + x / 5) * 3 + c];
          if (static_cast<uint8_t>(raw[(y * 1600 + x) * 3 + c]) != want) ++wrong;
          if (want) ++lit;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << retrace;
    if (retrace >= 100) {
      EXPECT_GT(lit, 1000) << retrace;
    }
  }
}

TEST(VideoOptionsTest, ParsesAndRejects) {
  apps::record::RecordOptions o;
  problem::Problem error;
  ASSERT_TRUE(apps::record::ParseRecordOptions(
      {"--video", "a.MP4", "--video-size", "1280x960", "--fps=29.97", "--lossless"}, o, error))
      << error;
  EXPECT_EQ(o.video_path, "a.MP4");
  EXPECT_EQ(o.video_width, 1280);
  EXPECT_EQ(o.video_height, 960);
  EXPECT_EQ(o.video_fps_milli, 29970);
  EXPECT_TRUE(o.video_lossless);
  const std::vector<std::vector<std::string>> bad = {
      {"--video-size", "640x480"},                      // no --video
      {"--video", "a.mkv", "--video-size", "641x480"},  // odd
      {"--video", "a.mkv", "--video-size", "640"},
      {"--video", "a.mkv", "--fps", "70.1"},
      {"--video", "a.mkv", "--fps", "0.5"},
      {"--video", "a.mkv", "--fps", "29.9701"},
      {"--video", "a.avi"},
      {"--video", "a.mkv", "--video", "b.mkv"},
      {"--video"},
  };
  for (const auto& args : bad) {
    apps::record::RecordOptions r;
    EXPECT_FALSE(apps::record::ParseRecordOptions(args, r, error)) << args[0] << " " << args.back();
    EXPECT_FALSE(error.text.empty());
  }
}

TEST_F(VideoRecordTest, TheWavBesideAVideoHoldsTheSameSound) {
  ASSERT_EQ(Record({"--seconds", "2", "--video", Path("w.mkv"), "--video-size", "320x240", "--wav",
                    Path("w.wav")}),
            0);
  std::ifstream wav(Path("w.wav"), std::ios::binary);
  std::vector<unsigned char> header(44);
  wav.read(reinterpret_cast<char*>(header.data()), 44);
  const uint32_t bytes = header[40] | header[41] << 8 | header[42] << 16 | header[43] << 24;
  // Two seconds at 48 kHz: every sample the video's frames pulled, and the chip's last writes.
  EXPECT_NEAR(bytes / 2.0, 2 * 48000.0, 48000 * 0.02);
  auto audio = Probe(Path("w.mkv"), "a");
  EXPECT_NEAR(std::stod(audio["duration"]), 2.0, 0.05);
}

// The encoder runs on its own thread: a file that cannot be written ends the run with the
// reason, and nothing waits for a thread that has stopped.
TEST_F(VideoRecordTest, AFullDiskIsAnErrorWithItsReason) {
  std::filesystem::create_symlink("/dev/full", Path("full.mkv"));
  apps::record::RecordOptions options;
  problem::Problem error;
  ASSERT_TRUE(apps::record::ParseRecordOptions({"--seconds", "5", "--video", Path("full.mkv")},
                                               options, error));
  std::ostringstream out, err;
  EXPECT_EQ(apps::record::RunRecorder(options, RetraceMain, out, err), 1);
  EXPECT_NE(err.str().find("full.mkv"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("No space left on device"), std::string::npos) << err.str();
}

// The container comes from the name, without regard to case; another name is refused outright.
TEST_F(VideoRecordTest, AnUnknownContainerIsAUsageError) {
  apps::record::RecordOptions options;
  problem::Problem error;
  EXPECT_FALSE(apps::record::ParseRecordOptions({"--video", Path("x.avi")}, options, error));
  EXPECT_EQ(problem::Describe(error),
            "--video " + Path("x.avi") + ": the video file must end in .mkv or .mp4");
  EXPECT_TRUE(apps::record::ParseRecordOptions({"--video", Path("x.MKV")}, options, error))
      << error;
}

}  // namespace
