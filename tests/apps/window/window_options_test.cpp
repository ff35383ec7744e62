/*
 * Runs argument lists through ParseCommandLine and checks the action, message and option values
 * that come back, then checks what PicturePathBeforeRenderer answers for two strings and a flag.
 * The command line cases sit in a table whose loop compares action and message, while parsed
 * values such as the chip and look are checked singly after it. The two tests share no state, so
 * either can run alone.
 */
#include "apps/window/window_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "apps/window/picture_path.h"
#include "host/console/program_version.h"

namespace {

using apps::window::CommandLineAction;
using apps::window::ParseCommandLine;

// Help and version win over bad arguments that come before them, and help wins over version:
// "--version --help" gives kHelp, "x --version" gives kVersion.
TEST(CommandLineTest, HelpAndVersionAnywhereAndEverythingElseRefused) {
  struct Case {
    std::vector<std::string_view> arguments;
    CommandLineAction action;
    // Matched as a substring. An empty string is found in any message, so the kRun rows check
    // nothing but the action.
    const char* message_part;
  };
  const Case cases[] = {
      {{}, CommandLineAction::kRun, ""},
      {{"--help"}, CommandLineAction::kHelp, "Exit status"},
      {{"-h"}, CommandLineAction::kHelp, "Usage: retrace"},
      {{"--bogus", "--help"}, CommandLineAction::kHelp, "255"},
      {{"--version", "--help"}, CommandLineAction::kHelp, "retrace-record"},
      {{"x", "--version"}, CommandLineAction::kVersion, host::console::kProgramVersion},
      {{"--bogus"},
       CommandLineAction::kRefuse,
       "retrace: --bogus: unknown option\ntry 'retrace --help'\n"},
      {{"file.rad"}, CommandLineAction::kRefuse, "file.rad: unexpected argument"},
      {{"--help=1"}, CommandLineAction::kRefuse, "--help: unknown option"},
      {{"--chip", "opl3"}, CommandLineAction::kRun, ""},
      {{"--chip=opl3"}, CommandLineAction::kRun, ""},
      {{"--chip", "opl2"}, CommandLineAction::kRefuse, "--chip opl2: expected ym3812 or opl3"},
      {{"--chip"}, CommandLineAction::kRefuse, "--chip: needs a value"},
      {{"--chip", "opl3", "x"}, CommandLineAction::kRefuse, "x: unexpected argument"},
      {{"--intro"}, CommandLineAction::kRefuse, "--intro: needs a value"},
      {{"--intro", "a.intro", "b.intro"},
       CommandLineAction::kRefuse,
       "b.intro: unexpected argument"},
      {{"--look", "crt"}, CommandLineAction::kRun, ""},
      {{"--look=sharp"}, CommandLineAction::kRun, ""},
      {{"--look", "tv"}, CommandLineAction::kRefuse, "--look tv: expected crt or sharp"},
      {{"--look", "crt", "--look", "crt"}, CommandLineAction::kRefuse, "--look"},
  };
  for (const Case& c : cases) {
    const auto line = ParseCommandLine(c.arguments);
    // front() on an empty vector is undefined, so the empty case gets a label of its own.
    const std::string what = c.arguments.empty() ? "(none)" : std::string(c.arguments.front());
    EXPECT_EQ(line.action, c.action) << what;
    EXPECT_NE(line.message.find(c.message_part), std::string::npos) << what << ": " << line.message;
    if (c.action == CommandLineAction::kRefuse) {
      // A refusal is two lines, each ended by a newline: the complaint, then the hint to try
      // --help.
      EXPECT_EQ(std::count(line.message.begin(), line.message.end(), '\n'), 2)
          << "what, then where";
    }
  }
  EXPECT_EQ(ParseCommandLine(std::vector<std::string_view>{}).chip, opl2::Profile::kYm3812);
  EXPECT_EQ(ParseCommandLine(std::vector<std::string_view>{"--chip", "opl3"}).chip,
            opl2::Profile::kOpl3);
  EXPECT_EQ(ParseCommandLine(std::vector<std::string_view>{"--intro", "own"}).intro_path, "own");
  // A look that was not given stays nullopt, whereas the chip falls back to kYm3812.
  EXPECT_EQ(ParseCommandLine(std::vector<std::string_view>{}).look, std::nullopt);
  EXPECT_EQ(ParseCommandLine(std::vector<std::string_view>{"--look", "crt"}).look,
            host::look::Look::kCrt);
  // Compares the whole message, where the table would accept extra text around the version.
  EXPECT_EQ(ParseCommandLine(std::vector<std::string_view>{"--version"}).message,
            std::string("retrace ") + host::console::kProgramVersion + "\n");
}

TEST(PicturePathTest, NoRendererIsMadeWhereOnlyTheCpuCouldDraw) {
  using apps::window::PicturePath;
  using apps::window::PicturePathBeforeRenderer;
  EXPECT_EQ(PicturePathBeforeRenderer("", "", false), PicturePath::kCpu);  // Xvfb, VNC
  EXPECT_EQ(PicturePathBeforeRenderer("", "software", true), PicturePath::kCpu);
  // A "gpu" or "cpu" in the first string outranks both the second string and the flag.
  EXPECT_EQ(PicturePathBeforeRenderer("gpu", "software", false), PicturePath::kGpu);
  EXPECT_EQ(PicturePathBeforeRenderer("cpu", "opengl", true), PicturePath::kCpu);
  // A GPU within reach: the renderer is made and looked at (it may still be llvmpipe).
  EXPECT_EQ(PicturePathBeforeRenderer("", "", true), std::nullopt);
  // Naming "opengl" does not settle the path: nullopt leaves it open until a renderer exists.
  EXPECT_EQ(PicturePathBeforeRenderer("", "opengl", true), std::nullopt);
}

}  // namespace
