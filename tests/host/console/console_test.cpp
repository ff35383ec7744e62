// The shared command-line manners: stop signals, output checks and the length limits in words.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>

#include "host/console/command_line.h"
#include "host/console/output_file.h"
#include "host/console/shown_text.h"
#include "host/console/stop_request.h"
#include "support/problem_print.h"

namespace {

namespace fs = std::filesystem;

std::string TempDir(const std::string& name) {
  const fs::path dir =
      fs::temp_directory_path() / ("console_test_" + name + "_" + std::to_string(getpid()));
  fs::create_directories(dir);
  return dir.string();
}

std::string Contents(const std::string& path) {
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

void Put(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

// The first signal is only noted; the second ends the process with 128 + its number, after
// taking away (and naming) the outputs that were still being finished. SIGHUP is one of them, and
// a write to a closed pipe is an error to report, not the end of the process.
TEST(StopRequest, TheFirstSignalIsNotedTheSecondEndsTheProcess) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_EXIT(
        {
          host::console::CatchStopSignals(/*second_stops_at_once=*/true, "prog");
          std::raise(signal_number);
          if (host::console::StopSignal() != signal_number) _exit(3);
          std::raise(SIGINT);
          _exit(4);  // not reached when the second signal ends the process
        },
        ::testing::ExitedWithCode(130), "");
  }
  const std::string dir = TempDir("stop");
  EXPECT_EXIT(
      {
        host::console::CatchStopSignals(/*second_stops_at_once=*/true, "prog");
        host::console::OutputFile out;
        problem::Problem refused;
        if (!out.Open(dir + "/half.wav", refused)) _exit(3);
        std::fputs("half", out.stream());
        std::raise(SIGTERM);
        std::raise(SIGTERM);
        _exit(4);
      },
      ::testing::ExitedWithCode(143),
      "prog: " + dir + "/half.wav: not written \\(stopped while it was being finished\\)");
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  std::filesystem::remove_all(dir);
  EXPECT_EXIT(
      {
        host::console::CatchStopSignals(/*second_stops_at_once=*/true, "prog");
        int fds[2];
        if (pipe(fds) != 0) _exit(3);
        close(fds[0]);
        _exit(write(fds[1], "x", 1) < 0 && errno == EPIPE ? 0 : 5);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        host::console::CatchStopSignals(/*second_stops_at_once=*/false);
        std::raise(SIGTERM);
        std::raise(SIGINT);
        _exit(host::console::StopSignal() == SIGTERM ? 0 : 5);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(host::console::ExitCodeForSignal(SIGINT), 130);
  EXPECT_EQ(host::console::ExitCodeForSignal(SIGTERM), 143);
  EXPECT_STREQ(host::console::SignalName(SIGHUP), "SIGHUP");
}

TEST(CommandLine, HelpAndVersionAreFoundAnywhere) {
  EXPECT_TRUE(host::console::AsksForHelp({"a.rad", "--wav", "x", "--help"}));
  EXPECT_TRUE(host::console::AsksForHelp({"-h"}));
  EXPECT_FALSE(host::console::AsksForHelp({"--helpful"}));
  EXPECT_TRUE(host::console::AsksForVersion({"x", "--version"}));
  EXPECT_FALSE(host::console::AsksForVersion({"-v"}));
  EXPECT_EQ(host::console::UsageErrorText("p", "--x: unknown option"),
            "p: --x: unknown option\ntry 'p --help'\n");
}

TEST(OutputFile, ChecksTellTheSystemsReasonAndLeaveNoFileBehind) {
  const fs::path dir = TempDir("check");
  problem::Problem error;
  EXPECT_TRUE(host::console::CheckOutputFile((dir / "new.wav").string(), error)) << error;
  EXPECT_FALSE(fs::exists(dir / "new.wav"));
  EXPECT_TRUE(host::console::CheckOutputFile("-", error));
  EXPECT_TRUE(host::console::CheckOutputFile("/dev/null", error));
  EXPECT_FALSE(host::console::CheckOutputFile(dir.string(), error));
  EXPECT_EQ(error, (problem::Problem{.file = dir.string(),
                                     .text = "Is a directory",
                                     .kind = problem::Kind::kUnreadable}));
  EXPECT_FALSE(host::console::CheckOutputFile((dir / "none" / "x").string(), error));
  EXPECT_EQ(problem::Describe(error),
            (dir / "none" / "x").string() + ": No such file or directory");
  EXPECT_TRUE(host::console::CheckOutputDirectory(dir.string(), error)) << error;
  EXPECT_TRUE(fs::is_empty(dir));
  EXPECT_FALSE(host::console::CheckOutputDirectory((dir / "none").string(), error));
  fs::remove_all(dir);
}

// A file takes the place of the old one only when it is complete; given up, the old one stays.
// Through a link, the file linked to is replaced and the link stays; a device is written as it is.
TEST(OutputFile, ReplacesTheEarlierFileOnlyWhenComplete) {
  const std::string dir = TempDir("replace");
  const std::string path = dir + "/a.wav";
  Put(path, "earlier");
  problem::Problem error;
  {
    host::console::OutputFile out;
    ASSERT_TRUE(out.Open(path, error)) << problem::Describe(error);
    EXPECT_TRUE(out.seekable());
    std::fputs("half", out.stream());
    std::fflush(out.stream());
    EXPECT_EQ(Contents(path), "earlier");
    out.Discard();
  }
  EXPECT_EQ(Contents(path), "earlier");
  {
    host::console::OutputFile out;  // never committed: the same as given up
    ASSERT_TRUE(out.Open(path, error));
    std::fputs("lost", out.stream());
  }
  EXPECT_EQ(Contents(path), "earlier");
  fs::create_symlink(path, dir + "/link.wav");
  {
    host::console::OutputFile out;
    ASSERT_TRUE(out.Open(dir + "/link.wav", error));
    std::fputs("new", out.stream());
    ASSERT_TRUE(out.Commit(error)) << problem::Describe(error);
  }
  EXPECT_TRUE(fs::is_symlink(dir + "/link.wav"));
  EXPECT_EQ(Contents(path), "new");
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 2u);  // no temporary file left
  {
    host::console::OutputFile out;
    ASSERT_TRUE(out.Open("/dev/null", error));
    EXPECT_FALSE(out.seekable());
    EXPECT_EQ(out.write_path(), "/dev/null");
    EXPECT_TRUE(out.Commit(error));
  }
  EXPECT_TRUE(fs::exists("/dev/null"));
  {
    host::console::OutputFile out;
    ASSERT_TRUE(out.Open("/dev/full", error));
    std::fputs("x", out.stream());
    EXPECT_FALSE(out.Commit(error));
    EXPECT_EQ(error, (problem::Problem{.file = "/dev/full",
                                       .text = "No space left on device (not written)",
                                       .kind = problem::Kind::kUnreadable}));
  }
  fs::remove_all(dir);
}

// The same file under any name, as input or as two outputs, is refused before anything is
// written; distinct files, new or old, pass.
TEST(OutputFile, TheSameFileByAnyNameIsRefused) {
  const std::string dir = TempDir("same");
  Put(dir + "/in.rad", "RAD ");
  fs::create_symlink(dir + "/in.rad", dir + "/link.rad");
  fs::create_hard_link(dir + "/in.rad", dir + "/hard.rad");
  const std::vector<host::console::NamedPath> input = {{"", dir + "/in.rad"}};
  struct Case {
    std::vector<host::console::NamedPath> outputs;
    bool distinct;
  } cases[] = {
      {{{"--wav", dir + "/in.rad"}}, false},
      {{{"--wav", dir + "/link.rad"}}, false},
      {{{"--vgm", dir + "/hard.rad"}}, false},
      {{{"--wav", dir + "/./in.rad"}}, false},
      {{{"--wav", dir + "/new.wav"},
        {"--vgm", dir + "/../" + fs::path(dir).filename().string() + "/new.wav"}},
       false},
      {{{"--wav", dir + "/new.wav"}, {"--vgm", dir + "/new.vgm"}}, true},
      {{{"--wav", "-"}, {"--vgm", "-"}}, true},
  };
  for (const Case& c : cases) {
    problem::Problem error;
    EXPECT_EQ(host::console::CheckDistinctFiles(input, c.outputs, error), c.distinct)
        << c.outputs.back().path << ": " << error;
    if (!c.distinct) {
      EXPECT_NE(error.text.find("the same file as"), std::string::npos) << error;
    }
  }
  problem::Problem error;
  EXPECT_FALSE(host::console::CheckDistinctFiles(input, {{"--wav", dir + "/link.rad"}}, error));
  EXPECT_EQ(problem::Describe(error), "--wav " + dir + "/link.rad: the same file as the input " + dir + "/in.rad");
  fs::remove_all(dir);
}

}  // namespace

namespace {

// Outside text on a terminal: controls of every kind, invalid UTF-8 and direction controls come
// out as escapes; text that is none of those, as it was; and a second pass changes nothing.
TEST(Shown, EscapesWhatCouldDriveTheTerminal) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"plain name.rad", "plain name.rad"},
      {"caf\xC3\xA9 \xE2\x99\xAA", "caf\xC3\xA9 \xE2\x99\xAA"},  // UTF-8 as it is
      {"v\x1B[2Jx.rad", "v\\x1B[2Jx.rad"},                       // ESC
      {std::string("a\0b", 3), "a\\x00b"},                       // NUL
      {"\x1B]0;title\x07", "\\x1B]0;title\\x07"},                // OSC, BEL
      {"tab\tline\n", "tab\\tline\\n"},
      {"del\x7F", "del\\x7F"},
      {"\xC2\x9B"
       "2J \xC2\x9D",
       "\\u{009B}2J \\u{009D}"},   // C1: CSI, OSC
      {"\xFF\xFE", "\\xFF\\xFE"},  // not UTF-8
      {"\xC0\x9B", "\\xC0\\x9B"},  // an overlong ESC
      {"abc\xE2\x80\xAE"
       "def",
       "abc\\u{202E}def"},                                   // right-to-left override
      {"\xE2\x81\xA6x\xE2\x81\xA9", "\\u{2066}x\\u{2069}"},  // isolates
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::console::Shown(c.text), c.shown) << c.shown;
    EXPECT_EQ(host::console::Shown(host::console::Shown(c.text)), c.shown);
  }
}

}  // namespace
