// Every program and tool with the same manners, as a user meets them: --help and --version, the
// exit codes in --help, --opt=value, a bad number, a repeated output, an output that is the
// input; endless input into every reader under a memory limit; and the recorder and the player
// under SIGHUP, a second Ctrl+C and a closed pipe.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "temp_files.h"

namespace {

namespace fs = std::filesystem;
using test_support::Finished;

class Programs : public test_support::TempDirTest {
 protected:
  Programs() : TempDirTest("programs_test_") {}
  Finished Run(const std::string& program, const std::vector<std::string>& args,
               long address_space_bytes = 0) {
    return test_support::RunToEnd(program, args, Path("run"), 0, address_space_bytes);
  }
  // `command` through the shell, its exit status.
  int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Copy(const std::string& from, const std::string& to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  }
};

struct Program {
  const char* name;
  const char* path;
  std::vector<std::string> opt_equals_value;  // accepted in the --opt=value form (exit 0)
  std::vector<std::string> bad_number;        // a number it cannot take (exit 2)
  std::vector<std::string> repeated_output;   // one output given twice (exit 2)
};

std::vector<Program> AllPrograms(const std::string& dir) {
  const std::string src = RETRACE_SOURCE_DIR "/src/assets/";
  std::vector<Program> programs = {
      {"retrace-play",
       RETRACE_PLAY_PATH,
       {TUNE_RAD_PATH, "--seconds=0.5", "--wav=" + dir + "/a.wav"},
       {TUNE_RAD_PATH, "--loops", "2.5", "--wav", dir + "/a.wav"},
       {TUNE_RAD_PATH, "--wav", dir + "/a.wav", "--wav", dir + "/b.wav"}},
      {"retrace-record",
       RETRACE_RECORD_PATH,
       {"--seconds=0.5", "--wav=" + dir + "/a.wav"},
       {"--free-memory", "12k"},
       {"--wav", dir + "/a.wav", "--wav", dir + "/b.wav"}},
      {"radtext",
       RADTEXT_PATH,
       {src + "tune.radtext", "-o=" + dir + "/a.rad"},
       {src + "tune.radtext", "--cpp", dir + "/a.cpp", "--symbol", "T", "--size", "0x"},
       {src + "tune.radtext", "-o", dir + "/a.rad", "-o", dir + "/b.rad"}},
      {"assetc",
       ASSETC_PATH,
       {"--picture=" + src + "picture.png", "--font=" + src + "font.txt",
        "--pages=" + src + "pages.txt", "--tune=" TUNE_RAD_PATH, "--output=" + dir + "/a.cpp"},
       {},
       {"--picture", src + "picture.png", "--font", src + "font.txt", "--pages", src + "pages.txt",
        "--tune", TUNE_RAD_PATH, "--output", dir + "/a.cpp", "--output", dir + "/b.cpp"}},
      {"assetc_preview",
       ASSETC_PREVIEW_PATH,
       {"--picture=" + src + "picture.png", "--font=" + src + "font.txt",
        "--pages=" + src + "pages.txt", "--output-dir=" + dir, "--scale=2"},
       {"--scale", "1.5"},
       {"--output-dir", dir, "--output-dir", dir}},
  };
#ifdef RETRACE_MAKE_PATH
  programs.push_back({"retrace-make",
                      RETRACE_MAKE_PATH,
                      {"--init=" + dir + "/sources"},
                      {},
                      {"--init", dir + "/a", "--init", dir + "/b"}});
#endif
#ifdef RETRACE_WINDOW_PATH
  programs.push_back({"retrace", RETRACE_WINDOW_PATH, {}, {}, {}});
#endif
  return programs;
}

TEST_F(Programs, EveryProgramHasTheSameManners) {
  for (const Program& p : AllPrograms(Path("."))) {
    SCOPED_TRACE(p.name);
    Finished run = Run(p.path, {"--help"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(run.out.find("Exit codes:") != std::string::npos ||
                run.out.find("Exit status:") != std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("  2  "), std::string::npos) << "the usage error's code";
    run = Run(p.path, {"--version"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, std::string(p.name) + " 0.1\n");
    for (const char* asked : {"--help", "--version"}) {
      const int code = Shell(std::string(p.path) + " " + asked + " > /dev/full 2> " + Path("e"));
      EXPECT_EQ(code, 1) << asked;
      EXPECT_EQ(test_support::ReadText(Path("e")),
                std::string(p.name) + ": standard output: No space left on device\n");
    }
    run = Run(p.path, {"--no-such-option=1"});
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, std::string(p.name) + ": --no-such-option: unknown option\ntry '" + p.name +
                           " --help'\n");
    if (!p.opt_equals_value.empty()) {
      run = Run(p.path, p.opt_equals_value);
      EXPECT_EQ(run.code, 0) << run.err;
    }
    if (!p.bad_number.empty()) {
      run = Run(p.path, p.bad_number);
      EXPECT_EQ(run.code, 2) << run.err;
      EXPECT_NE(run.err.find(": expected "), std::string::npos) << run.err;
    }
    if (!p.repeated_output.empty()) {
      fs::remove(Path("b.wav"));
      run = Run(p.path, p.repeated_output);
      EXPECT_EQ(run.code, 2) << run.err;
      EXPECT_NE(run.err.find(": given twice\n"), std::string::npos) << run.err;
      EXPECT_FALSE(fs::exists(Path("b.wav")));
    }
  }
}

// An output that is an input, under any name, is refused before anything is written; the input
// stays as it was.
TEST_F(Programs, AnOutputThatIsTheInputIsRefused) {
  Copy(TUNE_RAD_PATH, Path("t.rad"));
  fs::create_symlink(Path("t.rad"), Path("link.wav"));
  Copy(RETRACE_SOURCE_DIR "/src/assets/tune.radtext", Path("t.radtext"));
  Copy(RETRACE_SOURCE_DIR "/src/assets/pages.txt", Path("pages.txt"));
  const std::string src = RETRACE_SOURCE_DIR "/src/assets/";
  const std::string module = test_support::ReadText(Path("t.rad"));
  struct Case {
    const char* program;
    std::vector<std::string> args;
  } cases[] = {
      {RETRACE_PLAY_PATH, {Path("t.rad"), "--wav", Path("t.rad")}},
      {RETRACE_PLAY_PATH, {Path("t.rad"), "--wav", Path("link.wav")}},
      {RETRACE_PLAY_PATH, {Path("t.rad"), "--vgm", Path("./t.rad")}},
      {RADTEXT_PATH, {Path("t.radtext"), "-o", Path("t.radtext")}},
      {ASSETC_PATH,
       {"--picture", src + "picture.png", "--font", src + "font.txt", "--pages", Path("pages.txt"),
        "--tune", TUNE_RAD_PATH, "--output", Path("pages.txt")}},
  };
  for (const Case& c : cases) {
    const Finished run = Run(c.program, c.args);
    EXPECT_EQ(run.code, 2) << run.err;
    EXPECT_NE(run.err.find(": the same file as "), std::string::npos) << run.err;
  }
  EXPECT_EQ(test_support::ReadText(Path("t.rad")), module);
  EXPECT_TRUE(fs::is_symlink(Path("link.wav")));
  EXPECT_EQ(test_support::ReadText(Path("t.radtext")),
            test_support::ReadText(src + "tune.radtext"));
  EXPECT_EQ(test_support::ReadText(Path("pages.txt")), test_support::ReadText(src + "pages.txt"));
}

// /dev/zero as every input of every program: refused at its bound, within a small address space
// (ASan's shadow memory needs more than any limit worth setting, so there it runs without one).
TEST_F(Programs, EndlessInputIsRefusedAtItsBound) {
#if defined(__SANITIZE_ADDRESS__)
  const long limit = 0;
#else
  const long limit = 512L << 20;
#endif
  const std::string src = RETRACE_SOURCE_DIR "/src/assets/";
  const std::string out = Path("out");
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {RETRACE_PLAY_PATH, {"/dev/zero", "--wav", out + ".wav"}, "neither a RAD module"},
      {RETRACE_PLAY_PATH, {Path("zero.imf"), "--wav", out + ".wav"}, "more than 64 MiB"},
      {RETRACE_PLAY_PATH, {"-", "--wav", out + ".wav"}, "neither a RAD module"},
      {RADTEXT_PATH, {"/dev/zero", "-o", out + ".rad"}, "more than 4 MiB, too large"},
      {ASSETC_PATH,
       {"--picture", "/dev/zero", "--font", src + "font.txt", "--pages", src + "pages.txt",
        "--tune", TUNE_RAD_PATH, "--output", out + ".cpp"},
       "more than 16 MiB, too large"},
      {ASSETC_PATH,
       {"--picture", src + "picture.png", "--font", "/dev/zero", "--pages", src + "pages.txt",
        "--tune", TUNE_RAD_PATH, "--output", out + ".cpp"},
       "more than 1 MiB, too large"},
      {ASSETC_PATH,
       {"--picture", src + "picture.png", "--font", src + "font.txt", "--pages", "/dev/zero",
        "--tune", TUNE_RAD_PATH, "--output", out + ".cpp"},
       "more than 1 MiB, too large"},
      {ASSETC_PATH,
       {"--picture", src + "picture.png", "--font", src + "font.txt", "--pages", src + "pages.txt",
        "--tune", "/dev/zero", "--output", out + ".cpp"},
       "more than 64 KiB, too large"},
  };
  fs::create_symlink("/dev/zero", Path("zero.imf"));
  for (const Case& c : cases) {
    const bool from_stdin = c.args[0] == "-";
    const Finished run = from_stdin ? Finished{Shell(std::string(c.program) + " - --wav " + out +
                                                     ".wav < /dev/zero 2> " + Path("e")),
                                               "", test_support::ReadText(Path("e"))}
                                    : Run(c.program, c.args, limit);
    EXPECT_EQ(run.code, 1) << c.args[0] << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("out of memory"), std::string::npos) << run.err;
  }
  // A module's first bytes on standard input: refused at a module's bound, not a chip log's.
  const int code =
      Shell("(head -c 64 " TUNE_RAD_PATH "; cat /dev/zero) | " + std::string(RETRACE_PLAY_PATH) +
            " - --wav " + out + ".wav 2> " + Path("e"));
  EXPECT_EQ(code, 1);
  EXPECT_EQ(test_support::ReadText(Path("e")),
            "retrace-play: standard input: more than 16 MiB, too large for a module\n");
  for (const char* made : {".wav", ".rad", ".cpp"}) EXPECT_FALSE(fs::exists(out + made));
}

// A module from standard input is read once and played; a WAV to standard output is whole.
TEST_F(Programs, StandardInputAndOutputAreFiles) {
  const int code = Shell(std::string("cat ") + TUNE_RAD_PATH + " | " + RETRACE_PLAY_PATH +
                         " - --seconds 1 --wav - 2>/dev/null > " + Path("out.wav"));
  EXPECT_EQ(code, 0);
  const std::string wav = test_support::ReadText(Path("out.wav"));
  ASSERT_EQ(wav.size(), 44u + 2 * 48000);
  EXPECT_EQ(wav.compare(0, 4, "RIFF"), 0);
}

// The files hold exactly the time asked for, to the sample: 47 s is 2,256,000 samples at 48 kHz
// and 2,072,700 of the VGM's 44,100 Hz.
TEST_F(Programs, LengthsAreExactToTheSample) {
  Finished run = Run(RETRACE_PLAY_PATH, {TUNE_RAD_PATH, "--seconds", "47", "--wav", Path("p.wav")});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(test_support::ValidWavSamples(Path("p.wav")), 2256000);
  run =
      Run(RETRACE_RECORD_PATH, {"--seconds", "47", "--wav", Path("r.wav"), "--vgm", Path("r.vgm")});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(test_support::ValidWavSamples(Path("r.wav")), 2256000);
  const std::string vgm = test_support::ReadText(Path("r.vgm"));
  ASSERT_GT(vgm.size(), 0x20u);
  uint32_t total = 0;
  for (int i = 3; i >= 0; --i) total = total << 8 | static_cast<uint8_t>(vgm[0x18 + i]);
  EXPECT_EQ(total, 2072700u);
  run = Run(RETRACE_PLAY_PATH, {Path("r.vgm"), "--wav", Path("v.wav")});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(test_support::ValidWavSamples(Path("v.wav")), 2256000);
}

// SIGHUP ends a run as SIGTERM does (every file finished up to there), with 129.
TEST_F(Programs, SighupFinishesTheFiles) {
  for (const bool record : {true, false}) {
    const std::string wav = Path(record ? "r.wav" : "p.wav");
    const std::vector<std::string> args =
        record ? std::vector<std::string>{"--seconds", "40000", "--wav", wav}
               : std::vector<std::string>{TUNE_RAD_PATH, "--loops", "900", "--wav", wav};
    test_support::ChildProcess child(record ? RETRACE_RECORD_PATH : RETRACE_PLAY_PATH, args,
                                     Path("hup"));
    ASSERT_TRUE(test_support::WaitFor([&] { return test_support::PendingFileSize(wav) > 96000; }));
    child.Signal(SIGHUP);
    ASSERT_TRUE(child.Wait());
    EXPECT_EQ(child.ExitCode(), 129) << child.Err();
    EXPECT_NE(child.Err().find("interrupted by SIGHUP"), std::string::npos) << child.Err();
    EXPECT_GT(test_support::ValidWavSamples(wav), 48000);
  }
}

// A second Ctrl+C while the files are being finished: the unfinished ones are not put in place
// (and named), the earlier files of those names stay, nothing is left half-written, exit 130.
TEST_F(Programs, ASecondInterruptLeavesTheEarlierFiles) {
  const std::string wav = Path("a.wav"), vgm = Path("a.vgm");
  test_support::RunToEnd(RETRACE_RECORD_PATH, {"--seconds", "0.5", "--wav", wav, "--vgm", vgm},
                         Path("first"));
  const std::string first_wav = test_support::ReadText(wav);
  ASSERT_GT(test_support::ValidWavSamples(wav), 0);
  test_support::ChildProcess child(
      RETRACE_RECORD_PATH, {"--seconds", "40000", "--wav", wav, "--vgm", vgm}, Path("twice"));
  ASSERT_TRUE(test_support::WaitFor([&] { return test_support::PendingFileSize(wav) > 200000; }));
  child.Signal(SIGINT);
  child.Signal(SIGINT);
  ASSERT_TRUE(child.Wait());
  EXPECT_EQ(child.ExitCode(), 130) << child.Err();
  const std::string err = child.Err();
  // Either the second came in time to stop the finishing, or all was finished before it.
  if (err.find(wav + ": not written (stopped while it was being finished)") != std::string::npos) {
    EXPECT_EQ(test_support::ReadText(wav), first_wav);
  } else {
    EXPECT_GT(test_support::ValidWavSamples(wav), 48000) << err;
  }
  EXPECT_GT(test_support::ValidWavSamples(wav), 0);
  EXPECT_EQ(test_support::PendingFileSize(wav), -1);
  EXPECT_EQ(test_support::PendingFileSize(vgm), -1);
}

// The event log into a pipe closed after one line: that output fails, named; the others are
// finished; exit 1, not death by SIGPIPE.
TEST_F(Programs, AClosedPipeIsAnOutputFailure) {
  const int code = Shell("bash -c '" + std::string(RETRACE_RECORD_PATH) +
                         " --seconds 2 --log - --wav " + Path("w.wav") + " --vgm " + Path("v.vgm") +
                         " 2>" + Path("e") + " | head -1 > /dev/null; exit ${PIPESTATUS[0]}'");
  EXPECT_EQ(code, 1);
  const std::string err = test_support::ReadText(Path("e"));
  EXPECT_NE(err.find("retrace-record: standard output (--log -): Broken pipe"), std::string::npos)
      << err;
  EXPECT_EQ(test_support::ValidWavSamples(Path("w.wav")), 96000);
  EXPECT_GT(test_support::FileSize(Path("v.vgm")), 128);
}

}  // namespace
