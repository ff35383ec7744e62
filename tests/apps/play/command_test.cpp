// retrace-play as a user runs it: --help and --version, files told apart by their content,
// Ctrl+C and SIGTERM during a render and while playing live, and outputs that fail.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "formats/chiplog/vgm_file.h"
#include "formats/chiplog/vgm_writer.h"
#include "support/child_process.h"
#include "support/problem_print.h"
#include "temp_files.h"

namespace {

namespace fs = std::filesystem;
using test_support::ChildProcess;

class PlayCommand : public test_support::TempDirTest {
 protected:
  PlayCommand() : TempDirTest("retrace_play_cmd_") {}
  test_support::Finished Play(const std::vector<std::string>& args) {
    return test_support::RunToEnd(RETRACE_PLAY_PATH, args, Path("run"));
  }
  // A chip log of one note held for `seconds`.
  std::string NoteVgm(const std::string& name, int64_t seconds) {
    using formats::chiplog::TimedWrite;
    const std::vector<TimedWrite> writes = {
        {0, 0x20, 0x01}, {0, 0x40, 0x10}, {0, 0x60, 0xF0}, {0, 0x80, 0x77}, {0, 0xA0, 0x98},
        {0, 0x23, 0x01}, {0, 0x43, 0x00}, {0, 0x63, 0xF0}, {0, 0x83, 0x77}, {0, 0xB0, 0x31},
    };
    problem::Problem error;
    EXPECT_TRUE(formats::chiplog::WriteVgmFile(Path(name), writes, seconds * 1'000'000'000, error))
        << error;
    return Path(name);
  }
};

TEST_F(PlayCommand, HelpAndVersionWhereverTheyStand) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"song.vgm", "--wav", "x.wav", "-h"}, {"--loud", "--help"}}) {
    const auto run = Play(args);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out.rfind("usage: retrace-play", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("130/143"), std::string::npos) << "the exit codes are documented";
    EXPECT_EQ(run.err, "");
  }
  const auto run = Play({"tune.rad", "--version"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out.rfind("retrace-play ", 0), 0u) << run.out;
  EXPECT_EQ(run.err, "");
}

// The name says nothing: a module called .vgm, a chip log called .rad and a compressed one called
// .bin all play as what they are.
TEST_F(PlayCommand, TheKindOfFileComesFromItsContent) {
  fs::copy_file(TUNE_RAD_PATH, Path("module.vgm"));
  fs::copy_file(NoteVgm("note.vgm", 1), Path("log.rad"));
  struct Case {
    std::string input;
    std::string says;  // what the summary shows of the kind
  };
  std::vector<Case> cases = {{Path("module.vgm"), "2304 ticks"},
                             {Path("log.rad"), "chip writes, 1.000 s"}};
  if (std::system(("gzip -c " + Path("note.vgm") + " > " + Path("log.bin")).c_str()) == 0)
    cases.push_back({Path("log.bin"), "chip writes, 1.000 s"});
  for (const Case& c : cases) {
    const auto run = Play({c.input, "--wav", Path("out.wav")});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_GT(test_support::ValidWavSamples(Path("out.wav")), 40000) << c.input;
  }
  std::ofstream(Path("notes.txt")) << "RA";
  const auto run = Play({Path("notes.txt"), "--wav", Path("out2.wav")});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(
      run.err,
      "retrace-play: " + Path("notes.txt") +
          ": neither a RAD module nor a chip log (it starts with none of "
          "\"RAD \", \"Vgm \", gzip's mark and \"DBRAWOPL\", and is not named .imf or .wlf)\n");
  EXPECT_FALSE(fs::exists(Path("out2.wav")));
}

double InterruptedAt(const std::string& err, const std::string& signal_name) {
  const std::string mark = "retrace-play: interrupted by " + signal_name + " at ";
  const size_t at = err.find(mark);
  return at == std::string::npos ? -1 : std::atof(err.c_str() + at + mark.size());
}

// A long render stopped by a signal leaves files that hold everything up to that moment.
TEST_F(PlayCommand, AnInterruptedRenderFinishesItsFiles) {
  struct Case {
    std::vector<std::string> args;
    int signal_number;
    const char* name;
    int exit_code;
  };
  const std::string wav = Path("long.wav"), vgm = Path("long.vgm");
  const Case cases[] = {
      {{TUNE_RAD_PATH, "--loops", "900", "--wav", wav, "--vgm", vgm}, SIGINT, "SIGINT", 130},
      {{NoteVgm("held.vgm", 20000), "--wav", wav}, SIGTERM, "SIGTERM", 143},
  };
  for (const Case& c : cases) {
    fs::remove(wav);
    fs::remove(vgm);
    ChildProcess child(RETRACE_PLAY_PATH, c.args, Path(c.name));
    ASSERT_TRUE(
        test_support::WaitFor([&] { return test_support::PendingFileSize(wav) > 2'000'000; }));
    child.Signal(c.signal_number);
    ASSERT_TRUE(child.Wait());
    const std::string err = child.Err();
    EXPECT_EQ(child.ExitCode(), c.exit_code) << err;
    const double at_s = InterruptedAt(err, c.name);
    ASSERT_GT(at_s, 20) << err;
    EXPECT_NEAR(test_support::ValidWavSamples(wav) / 48000.0, at_s, 0.05) << err;
    if (c.signal_number == SIGINT) {
      formats::chiplog::ChipLog log;
      std::string error;
      ASSERT_EQ(problem::TextOf(formats::chiplog::LoadVgmFile(vgm, log)), "");
      EXPECT_NEAR(static_cast<double>(log.total_vgm_time) / 44100, at_s, 0.05);
    }
  }
}

TEST_F(PlayCommand, AFailingOutputLeavesTheOtherWhole) {
  auto run = Play({TUNE_RAD_PATH, "--wav", "/dev/full", "--vgm", Path("ok.vgm")});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("retrace-play: /dev/full: No space left on device (not written)\n"),
            std::string::npos)
      << run.err;
  formats::chiplog::ChipLog log;
  std::string error;
  ASSERT_EQ(problem::TextOf(formats::chiplog::LoadVgmFile(Path("ok.vgm"), log)), "");
  EXPECT_NEAR(static_cast<double>(log.total_vgm_time) / 44100, 46.08, 0.03);

  run = Play({TUNE_RAD_PATH, "--wav", Path("ok.wav"), "--vgm", "/dev/full"});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("retrace-play: /dev/full: No space left on device (not written)\n"),
            std::string::npos)
      << run.err;
  EXPECT_NEAR(test_support::ValidWavSamples(Path("ok.wav")) / 48000.0, 46.08, 0.03);
  EXPECT_TRUE(fs::exists("/dev/full"));

  // A run that succeeded, then one that fails half-written (past the largest file the process may
  // write, as on a full disk): the first run's file is still there, whole, and nothing else is.
  run = test_support::RunToEnd(RETRACE_PLAY_PATH,
                               {TUNE_RAD_PATH, "--seconds", "5", "--wav", Path("big.wav")},
                               Path("first"), 1'000'000);
  ASSERT_EQ(run.code, 0) << run.err;
  const std::string first = test_support::ReadText(Path("big.wav"));
  run = test_support::RunToEnd(RETRACE_PLAY_PATH,
                               {TUNE_RAD_PATH, "--wav", Path("big.wav"), "--vgm", Path("v.vgm")},
                               Path("limited"), 1'000'000);
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("retrace-play: " + Path("big.wav") + ": File too large (not written)\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(test_support::ReadText(Path("big.wav")), first);
  EXPECT_EQ(test_support::PendingFileSize(Path("big.wav")), -1);
  ASSERT_EQ(problem::TextOf(formats::chiplog::LoadVgmFile(Path("v.vgm"), log)), "");

  // Checked before any work: nothing is rendered for a file that cannot be made.
  run = Play({TUNE_RAD_PATH, "--wav", Path("no.wav"), "--vgm", Path("none") + "/x.vgm"});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "retrace-play: " + Path("none") + "/x.vgm: No such file or directory\n");
  EXPECT_FALSE(fs::exists(Path("no.wav")));
}

// 1000 passes of the tune (12 h 48 min) do not fit a WAV file: measured without sound in a few
// seconds and refused before a sample is written.
TEST_F(PlayCommand, APassCountLongerThanTheFileHoldsIsRefusedAtOnce) {
  const auto run = Play({TUNE_RAD_PATH, "--loops", "1000", "--wav", Path("long.wav")});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err,
            "retrace-play: --loops 1000: " + std::string(TUNE_RAD_PATH) +
                " plays longer than 12 h 25 min 38 s, the most a WAV file holds (4 GiB)\n");
  EXPECT_FALSE(fs::exists(Path("long.wav")));

  // A chip log says its length in its header: one too long is refused before the render.
  const auto log_run = Play({NoteVgm("day.vgm", 50000), "--wav", Path("day.wav")});
  EXPECT_EQ(log_run.code, 1);
  EXPECT_EQ(log_run.err, "retrace-play: " + Path("day.vgm") +
                             ": 13 h 53 min 20 s long; a WAV file holds at most 12 h 25 min 38 s "
                             "(4 GiB)\n");
  EXPECT_FALSE(fs::exists(Path("day.wav")));
}

// Live, with standard input not a terminal: it plays without keys, says so, and a signal ends it
// with 128 + the signal. SDL's dummy sound driver stands in for a sound card.
TEST_F(PlayCommand, LivePlayingWithoutATerminalEndsOnASignal) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  for (const auto& [signal_number, exit_code] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    ChildProcess child(RETRACE_PLAY_PATH, {TUNE_RAD_PATH},
                       Path("live" + std::to_string(exit_code)));
    ASSERT_TRUE(test_support::WaitFor(
        [&] { return child.Err().find("playing without keys") != std::string::npos; },
        std::chrono::seconds(30)));
    // The sanitizer build says once that it meets the sound thread's second stack.
    std::string err = child.Err();
    if (const size_t asan = err.find("==WARNING: ASan doesn't fully support makecontext");
        asan != std::string::npos) {
      const size_t line_start = err.rfind('\n', asan);
      const size_t from = line_start == std::string::npos ? 0 : line_start + 1;
      err.erase(from, err.find('\n', asan) + 1 - from);
    }
    EXPECT_EQ(err,
              "retrace-play: standard input is not a terminal: playing without keys (Ctrl+C "
              "stops)\n");
    child.Signal(signal_number);
    ASSERT_TRUE(child.Wait(std::chrono::seconds(30)));
    EXPECT_EQ(child.ExitCode(), exit_code) << child.Err();
  }
  unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
