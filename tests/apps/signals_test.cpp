// The signals a long run can meet, for the recorder and the player alike: a stop signal finishes
// the files up to there; one ignored when the program started (nohup, a shell script's background
// job) stays ignored; one that cannot be caught leaves a temporary file, which the next run of the
// same output removes and names. The files' bytes are checked afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "temp_files.h"

namespace {

namespace fs = std::filesystem;
using test_support::PendingFileSize;

class Signals : public test_support::TempDirTest {
 protected:
  Signals() : TempDirTest("signals_test_") {}
};

RETRACE_REMOVE_TEMP_FILES_AT_END("signals_test_");

// The temporary file a run left for `path` (".NAME.XXXXXX" beside it), or "".
std::string Leftover(const std::string& path) {
  const fs::path p(path);
  for (const auto& entry : fs::directory_iterator(p.parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("." + p.filename().string() + ".", 0) == 0) return entry.path().string();
  }
  return "";
}

TEST_F(Signals, EachSignalForEachProgram) {
  struct Case {
    const char* name;
    int signal;
    bool ignored_at_start;
    int exit_code;  // as ChildProcess::ExitCode gives it: -N for death by signal N
  };
  const Case cases[] = {
      {"Ctrl+C", SIGINT, false, 130},
      {"SIGTERM", SIGTERM, false, 143},
      {"SIGHUP", SIGHUP, false, 129},
      {"SIGHUP under nohup", SIGHUP, true, 143},
      {"SIGINT in a script's background job", SIGINT, true, 143},
      {"SIGKILL", SIGKILL, false, -SIGKILL},
      {"SIGQUIT", SIGQUIT, false, -SIGQUIT},
  };
  const std::string wav = Path("a.wav");
  const struct {
    const char* name;
    std::string command;
  } programs[] = {
      {"retrace-record", std::string(RETRACE_RECORD_PATH) + " --seconds 40000 --wav " + wav},
      {"retrace-play",
       std::string(RETRACE_PLAY_PATH) + " " TUNE_RAD_PATH " --loops 900 --wav " + wav},
  };
  for (const auto& program : programs) {
    SCOPED_TRACE(program.name);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // An ignored signal stays ignored across exec, as nohup and a shell leave it; no core file.
      const std::string ignore =
          c.ignored_at_start ? "trap '' " + std::to_string(c.signal) + "; " : "";
      test_support::ChildProcess child(
          "/bin/bash", {"-c", "ulimit -c 0; " + ignore + "exec " + program.command}, Path("run"));
      ASSERT_TRUE(test_support::WaitFor([&] { return PendingFileSize(wav) > 96000; }));
      child.Signal(c.signal);
      if (c.ignored_at_start) {
        // Still running: the file goes on growing; then SIGTERM stops it.
        const long long at_signal = PendingFileSize(wav);
        ASSERT_TRUE(test_support::WaitFor([&] { return PendingFileSize(wav) > at_signal + 96000; }))
            << child.Err();
        child.Signal(SIGTERM);
      }
      ASSERT_TRUE(child.Wait());
      EXPECT_EQ(child.ExitCode(), c.exit_code) << child.Err();
      if (c.exit_code > 0) {
        EXPECT_GT(test_support::ValidWavSamples(wav), 48000) << child.Err();
        EXPECT_EQ(Leftover(wav), "");
      } else {
        // Killed: its temporary file stays, and the next run writing a.wav removes it and says so
        // (only once it is a moment old: one just made may not be locked yet).
        const std::string left = Leftover(wav);
        ASSERT_NE(left, "");
        fs::last_write_time(left, fs::file_time_type::clock::now() - std::chrono::seconds(10));
        const test_support::Finished next = test_support::RunToEnd(
            RETRACE_RECORD_PATH, {"--seconds", "0.5", "--wav", wav}, Path("next"));
        EXPECT_EQ(next.code, 0) << next.err;
        EXPECT_NE(next.err.find("retrace-record: removed " + left + ", an unfinished " + wav +
                                " left by an earlier run\n"),
                  std::string::npos)
            << next.err;
        EXPECT_EQ(Leftover(wav), "");
        EXPECT_EQ(test_support::ValidWavSamples(wav), 24000);
      }
      fs::remove(wav);
    }
  }
}

// A named pipe as output is opened once a reader has it; SIGTERM ends the wait for one, naming
// the output, and the pipe stays a pipe.
TEST_F(Signals, SigtermEndsTheWaitForAPipesReader) {
  const std::string fifo = Path("out.wav");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    const char* program;
    std::vector<std::string> args;
  } cases[] = {
      {RETRACE_RECORD_PATH, {"--seconds", "1", "--wav", fifo}},
      {RETRACE_PLAY_PATH, {TUNE_RAD_PATH, "--seconds", "1", "--wav", fifo}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    test_support::ChildProcess child(c.program, c.args, Path("fifo"));
    // Waiting: it sleeps between its tries to open the pipe.
    const std::string wchan = "/proc/" + std::to_string(child.Pid()) + "/wchan";
    ASSERT_TRUE(test_support::WaitFor(
        [&] { return test_support::ReadText(wchan).find("nanosleep") != std::string::npos; }));
    child.Signal(SIGTERM);
    ASSERT_TRUE(child.Wait());
    EXPECT_EQ(child.ExitCode(), 1) << child.Err();
    EXPECT_NE(child.Err().find(fifo + ": stopped while waiting for a reader (not written)"),
              std::string::npos)
        << child.Err();
    EXPECT_TRUE(fs::is_fifo(fifo));
  }
}

// A run stopped before the VGA showed its first frame writes no video (no player would open
// it) and names it.
TEST_F(Signals, AVideoWithoutAFrameIsNotWritten) {
  const test_support::Finished run = test_support::RunToEnd(
      RETRACE_RECORD_PATH, {"--seconds", "0.005", "--video", Path("v.mkv")}, Path("video"));
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find(Path("v.mkv") + ": the run ended before the first frame (not written)"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(Path("v.mkv")));
  EXPECT_EQ(Leftover(Path("v.mkv")), "");
}

}  // namespace
