// retrace-record as a user runs it: its own process, its exit codes, Ctrl+C and SIGTERM during a
// capture, outputs that fail, and what it checks before the run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "dos/capture_check.h"
#include "formats/chiplog/vgm_file.h"
#include "host/look/golden_frames.h"
#include "support/child_process.h"
#include "support/problem_print.h"
#include "temp_files.h"

namespace {

namespace fs = std::filesystem;
using test_support::ChildProcess;
using test_support::RunToEnd;

// Runs the recorder as a child process in a temporary directory and judges it from outside: exit
// code, captured standard output and error, and the files left behind. Tests that need just a
// finished run go through Record; the one that sends signals holds a ChildProcess itself, and the
// one that limits file size calls RunToEnd directly. Lines and HasLine split the captured text.
// Finished files are read back with the WAV, VGM and PNG readers, so a name on disk does not count
// as success by itself.
class RecordCommand : public test_support::TempDirTest {
 protected:
  RecordCommand() : TempDirTest("retrace_record_cmd_") {}
  test_support::Finished Record(const std::vector<std::string>& args) {
    return RunToEnd(RETRACE_RECORD_PATH, args, Path("run"));
  }
};

// The newline that ends the text adds no empty entry: "a\nb\n" gives two lines, and "a\nb" gives
// the same two. Empty text gives no lines at all, so calling back() on the result needs text that
// is known to be there.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Compares whole lines, so a message with extra words before or after it does not match, as it
// would with find().
bool HasLine(const std::string& text, const std::string& line) {
  for (const std::string& l : Lines(text))
    if (l == line) return true;
  return false;
}

TEST_F(RecordCommand, HelpAndVersionWhereverTheyStand) {
  // The last entry holds an unknown option as well: help has to win over the usage error, with 0
  // rather than 2.
  const std::vector<std::vector<std::string>> help = {
      {"--help"}, {"--seconds", "5", "-h"}, {"--bogus", "--help"}};
  for (const auto& args : help) {
    const auto run = Record(args);
    EXPECT_EQ(run.code, 0) << args.back();
    // rfind with position 0 can match at the very start and nowhere else, so this is a "starts
    // with" test.
    EXPECT_EQ(run.out.rfind("usage: retrace-record", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("130/143"), std::string::npos) << "the exit codes are documented";
    EXPECT_EQ(run.err, "");
  }
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"--version"}, {"--wav", "x.wav", "--version"}}) {
    const auto run = Record(args);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out.rfind("retrace-record ", 0), 0u) << run.out;
    EXPECT_EQ(Lines(run.out).size(), 1u) << run.out;
    EXPECT_EQ(run.err, "");
  }
}

// Bad arguments, and runs longer than the files asked for can hold: refused at once.
TEST_F(RecordCommand, UsageErrorsAreOneLineAndAHintWithExitTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // The limits come from 32-bit counts. A mono 16-bit WAV at 48 kHz takes 96,000 bytes a second:
  // 44,739 s (12 h 25 min 39 s) is 4,294,944,000 bytes, and one second more passes 2^32. A VGM
  // counts 44,100 samples a second: 97,391 s (27 h 3 min 11 s) is 4,294,943,100, again the last
  // whole second below 2^32. The 44,000 s case would fit at 48 kHz; it is --native that makes it
  // too long.
  const Case cases[] = {
      {{"--bogus"}, "--bogus: unknown option"},
      {{"--seconds", "soon"}, "--seconds soon"},
      {{"--native"}, "--native: needs --wav FILE"},
      {{"--seconds", "86400", "--wav", Path("long.wav")}, "at most 12 h 25 min 39 s"},
      {{"--seconds", "44000", "--wav", Path("long.wav"), "--native"}, "at most 11 h 59 min"},
      {{"--seconds", "100000", "--vgm", Path("long.vgm")}, "at most 27 h 3 min 11 s"},
  };
  for (const Case& c : cases) {
    const auto run = Record(c.args);
    EXPECT_EQ(run.code, 2) << c.says;
    const auto lines = Lines(run.err);
    // An assertion that stops the test, because both lines are indexed below.
    ASSERT_EQ(lines.size(), 2u) << run.err;
    EXPECT_EQ(lines[0].rfind("retrace-record: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "try 'retrace-record --help'");
    EXPECT_EQ(run.out, "");
    // The refusal has to come before an output is created, so not even an empty file may be there.
    EXPECT_FALSE(fs::exists(Path("long.wav")) || fs::exists(Path("long.vgm")));
  }
}

TEST_F(RecordCommand, ACaptureThatReachesItsSecondsExitsZero) {
  const auto run = Record({"--seconds", "2", "--wav", Path("a.wav"), "--vgm", Path("a.vgm")});
  EXPECT_EQ(run.code, 0) << run.err;
  // The 255 here is the exit code the summary reports for the captured run, broken off at its time
  // limit. The recorder's own exit code for the same run is 0.
  EXPECT_NE(run.err.find("exit code 255 (break at the end of --seconds), 2.000 virtual seconds"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("time-of-day count"), std::string::npos) << run.err;
  // Allows 1% of a second, 480 samples, on 96,000.
  EXPECT_NEAR(test_support::ValidWavSamples(Path("a.wav")), 2 * 48000, 48000 * 0.01);
}

// The virtual time the interruption notice gives.
double InterruptedAt(const std::string& err, const std::string& signal_name) {
  const std::string mark = "retrace-record: interrupted by " + signal_name + " at ";
  // Gives -1 when the notice is missing. atof stops at the first character that is not part of the
  // number, so the text after the time does no harm.
  const size_t at = err.find(mark);
  if (at == std::string::npos) return -1;
  return std::atof(err.c_str() + at + mark.size());
}

// Lets the video check drop out on a machine without ffprobe while the rest of the test still
// runs.
bool HaveFfprobe() {
  return std::system("command -v ffprobe >/dev/null 2>&1") == 0;
}

// Asks ffprobe for the bare duration in seconds, or gives -1 if it printed nothing. The path goes
// to the shell in single quotes, so it must not contain one.
double ProbedDuration(const std::string& path) {
  const std::string command =
      "ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" + path + "'";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out.empty() ? -1 : std::atof(out.c_str());
}

// A long capture stopped by a signal ends as the end of --seconds would: every file finished and
// holding the run up to the moment of the signal, and 128 + the signal as the exit code.
TEST_F(RecordCommand, AnInterruptedCaptureFinishesEveryOutput) {
  struct Case {
    int signal_number;
    const char* name;
    int exit_code;
    bool video;
  };
  // 128 + 2 is 130 and 128 + 15 is 143. Video is recorded in the SIGINT case alone, and there only
  // if ffprobe can measure it.
  const Case cases[] = {{SIGINT, "SIGINT", 130, HaveFfprobe()}, {SIGTERM, "SIGTERM", 143, false}};
  for (const Case& c : cases) {
    const std::string wav = Path(std::string(c.name) + ".wav"),
                      vgm = Path(std::string(c.name) + ".vgm"),
                      log = Path(std::string(c.name) + ".log"),
                      mkv = Path(std::string(c.name) + ".mkv");
    // 40,000 s is below the WAV limit of 44,739 s, so the arguments are accepted, yet long enough
    // that the signal and not the time limit should end the run.
    std::vector<std::string> args = {"--seconds", "40000", "--wav", wav,
                                     "--vgm",     vgm,     "--log", log};
    if (c.video) args.insert(args.end(), {"--video", mkv, "--video-size", "320x240"});
    ChildProcess child(RETRACE_RECORD_PATH, args, Path(c.name));
    // Half a second of sound on disk: the run is well under way.
    ASSERT_TRUE(test_support::WaitFor([&] { return test_support::PendingFileSize(wav) > 48000; }))
        << c.name;
    child.Signal(c.signal_number);
    ASSERT_TRUE(child.Wait()) << c.name;
    // Read after Wait, so that the text includes what was printed while the files were being
    // finished.
    const std::string err = child.Err();
    EXPECT_EQ(child.ExitCode(), c.exit_code) << err;
    const double at_s = InterruptedAt(err, c.name);
    // The wait above was for 48,000 bytes, which is 24,000 samples or 0.5 s, so a true time lies
    // above 0.4. The check also catches the -1 of a missing notice before it is used as the
    // reference below.
    ASSERT_GT(at_s, 0.4) << err;
    EXPECT_NE(err.find("(break: interrupted)"), std::string::npos) << err;

    const long long samples = test_support::ValidWavSamples(wav);
    // The notice's time is the common measure: WAV samples, VGM ticks and video duration are each
    // turned into seconds and held against it.
    EXPECT_NEAR(samples / 48000.0, at_s, 0.05) << c.name;
    formats::chiplog::ChipLog chip_log;
    std::string error;
    ASSERT_EQ(problem::TextOf(formats::chiplog::LoadVgmFile(vgm, chip_log)), "");
    EXPECT_NEAR(static_cast<double>(chip_log.total_vgm_time) / 44100, at_s, 0.05) << c.name;
    EXPECT_GT(chip_log.writes.size(), 100u);
    const auto log_lines = Lines(test_support::ReadText(log));
    ASSERT_FALSE(log_lines.empty());
    // The event log ends with the captured run's own 255, whichever signal stopped the recorder.
    EXPECT_NE(log_lines.back().find(" exit 255"), std::string::npos) << log_lines.back();
    if (c.video) {
      EXPECT_NEAR(ProbedDuration(mkv), at_s, 0.2) << err;
    }
  }
}

// One output that fails costs only itself: the others are finished, the failure is named with
// the file and the system's reason, and the exit code is 1.
TEST_F(RecordCommand, AFailingOutputLeavesTheOthersWhole) {
  struct Case {
    std::vector<std::string> failing;
    std::string says;
  };
  // /dev/full can be opened but refuses each write with "No space left on device", so these
  // failures pass the check of the paths and show up in the writing. The option stands first in
  // each list, since the code below looks at failing[0].
  const Case cases[] = {
      {{"--wav", "/dev/full"}, "retrace-record: /dev/full: No space left on device (not written)"},
      {{"--vgm", "/dev/full"}, "retrace-record: /dev/full: No space left on device (not written)"},
      {{"--frame", "20=/dev/full"},
       "retrace-record: /dev/full: No space left on device (not written)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--seconds",           "2",     "--frame",
                                     "10=" + Path("f.png"), "--log", Path("l.log")};
    // The working WAV or VGM is left out when that same option is the failing one, because an
    // output given twice is a usage error and nothing would run. --frame may be repeated, so
    // retrace 10 stays in all the cases beside the failing 20.
    if (c.failing[0] != "--wav") args.insert(args.end(), {"--wav", Path("ok.wav")});
    if (c.failing[0] != "--vgm") args.insert(args.end(), {"--vgm", Path("ok.vgm")});
    args.insert(args.end(), c.failing.begin(), c.failing.end());
    const auto run = Record(args);
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_TRUE(HasLine(run.err, c.says)) << run.err;
    EXPECT_NE(run.err.find("exit code 255 (break at the end of --seconds)"), std::string::npos);
    EXPECT_GT(test_support::FileSize(Path("f.png")), 0) << c.failing[0];
    EXPECT_NE(Lines(test_support::ReadText(Path("l.log"))).back().find(" exit 255"),
              std::string::npos);
    if (c.failing[0] != "--wav") {
      EXPECT_NEAR(test_support::ValidWavSamples(Path("ok.wav")), 96000, 960);
    }
    if (c.failing[0] != "--vgm") {
      formats::chiplog::ChipLog chip_log;
      std::string error;
      EXPECT_EQ(problem::TextOf(formats::chiplog::LoadVgmFile(Path("ok.vgm"), chip_log)), "");
    }
    // The failed output's name is a device here, and giving up on it must not delete it.
    EXPECT_TRUE(fs::exists("/dev/full"));
    // Removed so that the next case cannot pass on files left by this one.
    fs::remove(Path("ok.wav"));
    fs::remove(Path("ok.vgm"));
    fs::remove(Path("f.png"));
  }
}

// A file that fails half-written (here: past the largest file the process may write, as on a full
// disk) never takes the place of the file of that name from an earlier run, so no WAV claims more
// than it holds; the others are still made.
TEST_F(RecordCommand, AFileThatFailsHalfWrittenLeavesTheEarlierOne) {
  // The limit of 100,000 bytes applies to both runs. Half a second is 44 + 48,000 bytes and fits;
  // the two seconds below need 44 + 192,000 and fail partway, while the VGM and the picture stay
  // under it.
  auto run = RunToEnd(RETRACE_RECORD_PATH, {"--seconds", "0.5", "--wav", Path("a.wav")},
                      Path("first"), 100'000);
  ASSERT_EQ(run.code, 0) << run.err;
  const std::string first = test_support::ReadText(Path("a.wav"));
  run = RunToEnd(RETRACE_RECORD_PATH,
                 {"--seconds", "2", "--wav", Path("a.wav"), "--vgm", Path("a.vgm"), "--frame",
                  "10=" + Path("f.png")},
                 Path("run"), 100'000);
  EXPECT_EQ(run.code, 1) << run.err;
  EXPECT_TRUE(
      HasLine(run.err, "retrace-record: " + Path("a.wav") + ": File too large (not written)"))
      << run.err;
  EXPECT_EQ(test_support::ReadText(Path("a.wav")), first);
  // -1 means that no pending file is left: the half-written data is gone as well as kept out of
  // place.
  EXPECT_EQ(test_support::PendingFileSize(Path("a.wav")), -1);
  formats::chiplog::ChipLog chip_log;
  std::string error;
  EXPECT_EQ(problem::TextOf(formats::chiplog::LoadVgmFile(Path("a.vgm"), chip_log)), "");
  EXPECT_GT(test_support::FileSize(Path("f.png")), 0);
}

// A path that cannot be written is found before the run starts (no summary: nothing ran).
TEST_F(RecordCommand, EveryOutputPathIsCheckedBeforeTheRun) {
  // Ends in a slash so that it serves both as the directory for --frames and as the prefix of the
  // file names.
  const std::string missing = Path("no-such-dir") + "/";
  fs::create_directories(Path("a-dir"));
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const Case cases[] = {
      {{"--wav", missing + "x.wav"}, missing + "x.wav: No such file or directory"},
      {{"--vgm", missing + "x.vgm"}, missing + "x.vgm: No such file or directory"},
      {{"--video", missing + "x.mkv"}, missing + "x.mkv: No such file or directory"},
      {{"--frame", "5=" + missing + "x.png"}, missing + "x.png: No such file or directory"},
      {{"--frames", missing}, "No such file or directory"},
      {{"--log", missing + "x.log"}, missing + "x.log: No such file or directory"},
      {{"--vgm", Path("a-dir")}, Path("a-dir") + ": Is a directory"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--seconds", "20"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto run = Record(args);
    EXPECT_EQ(run.code, 1) << c.says;
    // One line means the error alone, without the usage hint and without the summary of a run. The
    // exit code is 1 and not 2, since the arguments themselves are well formed.
    ASSERT_EQ(Lines(run.err).size(), 1u) << run.err;
    EXPECT_EQ(run.err.rfind("retrace-record: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  // Two outputs that are one file, by any name, are a usage error.
  fs::create_symlink(Path("same"), Path("link"));
  // The link points at a file that does not exist yet, so the two names have to be recognised as
  // one without a file to compare.
  const auto run = Record({"--wav", Path("same"), "--vgm", Path("link")});
  EXPECT_EQ(run.code, 2) << run.err;
  EXPECT_EQ(run.err, "retrace-record: --vgm " + Path("link") + ": the same file as --wav " +
                         Path("same") + "\ntry 'retrace-record --help'\n");
  EXPECT_FALSE(fs::exists(Path("same")));
}

TEST_F(RecordCommand, AFramePastTheEndIsToldAfterTheRestIsWritten) {
  // One second ends after retrace 70, so 5 is reached and 100000 is not. The missed frame costs
  // exit code 1, but the early picture and the VGM must still be whole.
  const auto run = Record({"--seconds", "1", "--frame", "5=" + Path("early.png"), "--frame",
                           "100000=" + Path("late.png"), "--vgm", Path("v.vgm")});
  EXPECT_EQ(run.code, 1) << run.err;
  EXPECT_TRUE(HasLine(run.err, "retrace-record: --frame 100000=" + Path("late.png") +
                                   ": not written, the run ended after retrace 70"))
      << run.err;
  EXPECT_GT(test_support::FileSize(Path("early.png")), 0);
  EXPECT_FALSE(fs::exists(Path("late.png")));
  formats::chiplog::ChipLog chip_log;
  std::string error;
  EXPECT_EQ(problem::TextOf(formats::chiplog::LoadVgmFile(Path("v.vgm"), chip_log)), "");
}

TEST_F(RecordCommand, LogDashWritesTheEventsToStandardOutput) {
  const std::string cwd = fs::current_path();
  // The child inherits this directory, so if "-" were taken for a file name the file would appear
  // in dir_, where the last check looks. The old directory is restored before the checks.
  fs::current_path(dir_);
  const auto run = Record({"--seconds", "0.5", "--log", "-"});
  fs::current_path(cwd);
  EXPECT_EQ(run.code, 0) << run.err;
  // The events are looked for in standard output, apart from the summary, which goes to standard
  // error.
  EXPECT_TRUE(HasLine(run.out, "0 int10 0013")) << run.out.substr(0, 200);
  EXPECT_FALSE(fs::exists(dir_ / "-"));
}

}  // namespace

namespace {

// --look draws the frames at --video-size in that look: the goldens the window and the page are
// held to as well.
TEST_F(RecordCommand, FramesInALookAreTheGoldens) {
  for (const auto& golden : test_support::kGoldenFrames) {
    SCOPED_TRACE(golden.file);
    const std::string png = Path(golden.file);
    // kGoldenRetrace has to fall within the 10.1 s, or the frame would not be written and the run
    // would exit with 1. --video-size is accepted without --video here because --look is given.
    const auto run =
        Record({"--seconds", "10.1", "--look", golden.crt ? "crt" : "sharp", "--video-size",
                std::to_string(golden.width) + "x" + std::to_string(golden.height), "--frame",
                std::to_string(test_support::kGoldenRetrace) + "=" + png});
    ASSERT_EQ(run.code, 0) << run.err;
    dostest::RgbImage image;
    std::string error;
    ASSERT_TRUE(dostest::ReadPng(png, image, error)) << error;
    // The picture must match the golden with a difference of 0; there is no tolerance.
    EXPECT_EQ(test_support::GoldenDifference(golden, image.rgb, 0, 0, golden.height), 0);
  }
  // Without --look the frames are the VGA's own 320 x 200, and --video-size alone says why not.
  const auto plain = Record({"--seconds", "0.1", "--video-size", "640x480"});
  EXPECT_EQ(plain.code, 2);
  EXPECT_NE(plain.err.find("--video-size needs --video FILE, or --look"), std::string::npos)
      << plain.err;
  const auto bad = Record({"--seconds", "0.1", "--look", "blurry"});
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.err.find("expected crt or sharp"), std::string::npos) << bad.err;
}

}  // namespace
