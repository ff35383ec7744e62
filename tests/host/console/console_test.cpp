// The shared command-line manners: stop signals, output checks and the length limits in words.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "host/console/command_line.h"
#include "host/console/output_file.h"
#include "host/console/output_limits.h"
#include "host/console/stop_request.h"

namespace {

// The first signal is only noted; the second ends the process as the signal would.
TEST(StopRequest, TheFirstSignalIsNotedTheSecondEndsTheProcess) {
  for (const int signal_number : {SIGINT, SIGTERM}) {
    EXPECT_EXIT(
        {
          host::CatchStopSignals(/*second_stops_at_once=*/true);
          std::raise(signal_number);
          if (host::StopSignal() != signal_number) _exit(3);
          std::raise(SIGINT);
          _exit(4);  // not reached when the second signal ends the process
        },
        ::testing::KilledBySignal(SIGINT), "");
  }
  EXPECT_EXIT(
      {
        host::CatchStopSignals(/*second_stops_at_once=*/false);
        std::raise(SIGTERM);
        std::raise(SIGINT);
        _exit(host::StopSignal() == SIGTERM ? 0 : 5);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(host::ExitCodeForSignal(SIGINT), 130);
  EXPECT_EQ(host::ExitCodeForSignal(SIGTERM), 143);
}

TEST(CommandLine, HelpAndVersionAreFoundAnywhere) {
  EXPECT_TRUE(host::AsksForHelp({"a.rad", "--wav", "x", "--help"}));
  EXPECT_TRUE(host::AsksForHelp({"-h"}));
  EXPECT_FALSE(host::AsksForHelp({"--helpful"}));
  EXPECT_TRUE(host::AsksForVersion({"x", "--version"}));
  EXPECT_FALSE(host::AsksForVersion({"-v"}));
  EXPECT_EQ(host::UsageErrorText("p", "--x: unknown option"),
            "p: --x: unknown option\ntry 'p --help'\n");
}

TEST(OutputFile, ChecksTellTheSystemsReasonAndLeaveNoFileBehind) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("console_test_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string error;
  EXPECT_TRUE(host::CheckOutputFile((dir / "new.wav").string(), error)) << error;
  EXPECT_FALSE(fs::exists(dir / "new.wav"));
  EXPECT_TRUE(host::CheckOutputFile("-", error));
  EXPECT_TRUE(host::CheckOutputFile("/dev/null", error));
  EXPECT_FALSE(host::CheckOutputFile(dir.string(), error));
  EXPECT_EQ(error, dir.string() + ": Is a directory");
  EXPECT_FALSE(host::CheckOutputFile((dir / "none" / "x").string(), error));
  EXPECT_EQ(error, (dir / "none" / "x").string() + ": No such file or directory");
  EXPECT_TRUE(host::CheckOutputDirectory(dir.string(), error)) << error;
  EXPECT_TRUE(fs::is_empty(dir));
  EXPECT_FALSE(host::CheckOutputDirectory((dir / "none").string(), error));
  // Only regular files are taken away after a failure, never a device.
  EXPECT_FALSE(host::RemoveFailedOutput("/dev/null"));
  EXPECT_TRUE(fs::exists("/dev/null"));
  fs::remove_all(dir);
}

TEST(OutputLimits, TheLongestRunsInWords) {
  EXPECT_EQ(host::DurationInWords(host::WavLimitNs(48000)), "12 h 25 min 39 s");
  EXPECT_EQ(host::DurationInWords(host::VgmLimitNs()), "27 h 3 min 11 s");
  EXPECT_EQ(host::DurationInWords(4'500'000'000), "4.5 s");
  EXPECT_EQ(host::DurationInWords(125'000'000'000), "2 min 5 s");
  // Exact to the nanosecond: the limit is the last moment whose samples still fit.
  EXPECT_EQ(host::LimitDurationNs(48000 * 3 + 1, 48000), 3'000'020'833);
}

}  // namespace
