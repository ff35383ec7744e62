/*
 * Checks how command-line arguments become a PlayOptions, without running the player or creating
 * the files the arguments name. ParsePlayOptions judges what the arguments alone can tell and
 * fills either the options or a Problem, whose text is compared word for word. The input's kind is
 * not known at that point, so the tests set input_kind by hand before CheckOptionsForInput applies
 * the rules that depend on it. RenderLimitNs then derives the longest render from the outputs that
 * were chosen.
 */
#include "apps/play/options.h"

#include <gtest/gtest.h>

#include "support/problem_print.h"

namespace apps::play {
namespace {

TEST(PlayOptions, ReadsInputOutputAndRate) {
  PlayOptions o;
  problem::Problem error;
  ASSERT_TRUE(ParsePlayOptions({"song.vgm", "--wav", "out.wav"}, o, error)) << error;
  EXPECT_EQ(o.input_path, "song.vgm");
  EXPECT_EQ(o.wav_path, "out.wav");
  EXPECT_FALSE(o.native_rate);

  // No --chip was given, so this is the default.
  EXPECT_EQ(o.chip, opl2::Profile::kYm3812);

  // Options may come before the file, and a path with a dot in its folder and an upper-case ending
  // is kept as written.
  ASSERT_TRUE(ParsePlayOptions({"--native", "--wav", "x.wav", "dir.v1/SONG.VGZ"}, o, error));
  EXPECT_EQ(o.input_path, "dir.v1/SONG.VGZ");
  EXPECT_TRUE(o.native_rate);

  ASSERT_TRUE(ParsePlayOptions({"song.vgm", "--chip", "opl3"}, o, error)) << error;
  EXPECT_EQ(o.chip, opl2::Profile::kOpl3);
  ASSERT_TRUE(ParsePlayOptions({"--chip", "ym3812", "song.vgm"}, o, error)) << error;
  EXPECT_EQ(o.chip, opl2::Profile::kYm3812);
}

TEST(PlayOptions, ModulesRenderForLoopsOrSecondsAndPlayLiveWithoutOutputs) {
  PlayOptions o;
  problem::Problem error;
  ASSERT_TRUE(ParsePlayOptions({"tune.rad"}, o, error)) << error;
  EXPECT_TRUE(o.Live());
  EXPECT_EQ(o.loops, 1);

  // A name without an ending is accepted, as parsing does not judge the kind of file by its name.
  ASSERT_TRUE(ParsePlayOptions({"old/SONG", "--wav", "o.wav", "--loops", "3"}, o, error)) << error;
  EXPECT_EQ(o.loops, 3);
  EXPECT_FALSE(o.Live());

  ASSERT_TRUE(ParsePlayOptions({"a.rad", "--vgm", "o.vgm", "--seconds", "2.5"}, o, error));
  EXPECT_EQ(o.vgm_path, "o.vgm");
  // The call before set wav_path on this same object, so this also shows that each parse starts
  // from fresh values.
  EXPECT_TRUE(o.wav_path.empty());
  EXPECT_DOUBLE_EQ(o.seconds, 2.5);

  ASSERT_TRUE(ParsePlayOptions({"song.vgz"}, o, error)) << error;
  EXPECT_TRUE(o.Live());
}

TEST(PlayOptions, ErrorsNameTheArgument) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // An empty value counts as missing, and "--wav=" does not take the next argument instead.
  // Numbers must be plain decimals, so 2x, nan and 1e3 are refused. The WAV limits are 4 GiB over
  // 2 bytes a sample, less one second: 2^32 / 96,000 = 44,739 s gives 44,738 s, or 12 h 25 min 38
  // s. At 49,716 Hz it is 43,194 s, so 43,200 s is too long with --native although it would fit at
  // 48,000 Hz.
  const Case cases[] = {
      {{"song.vgm", "--wav"}, "--wav: needs a value"},
      {{"song.vgm", "--wav", ""}, "--wav: needs a value"},
      {{"song.vgm", "--wav=", "x"}, "--wav: needs a value"},
      {{"song.vgm", "--wav", "o.wav", "--loud"}, "--loud: unknown option"},
      {{"song.vgm", "--wav", "o.wav", "--wav", "p.wav"}, "--wav: given twice"},
      {{"song.vgm", "--native=yes", "--wav", "o.wav"}, "--native=yes: --native takes no value"},
      {{"a.vgm", "b.vgm", "--wav", "o.wav"},
       "FILE: several files: give --wav-dir DIR for their WAVs, or play them live"},
      {{"a.vgm", "--wav-dir", "out", "--wav", "o.wav"},
       "--wav-dir: not with --wav or --vgm (each file's WAV goes into the folder)"},
      {{"--wav", "o.wav"}, "FILE: missing the file to play"},
      {{"a.rad", "--loops", "0", "--wav", "o.wav"},
       "--loops 0: expected a whole number from 1 to 1000"},
      {{"a.rad", "--loops=2x", "--wav", "o.wav"},
       "--loops 2x: expected a whole number from 1 to 1000"},
      {{"a.rad", "--seconds", "-1", "--wav", "o.wav"},
       "--seconds -1: expected seconds from 0 to 86400 (e.g. 47 or 6.5), above 0"},
      {{"a.rad", "--seconds", "0", "--wav", "o.wav"},
       "--seconds 0: expected seconds from 0 to 86400 (e.g. 47 or 6.5), above 0"},
      {{"a.rad", "--seconds", "nan", "--wav", "o.wav"},
       "--seconds nan: expected seconds from 0 to 86400 (e.g. 47 or 6.5), above 0"},
      {{"a.rad", "--seconds", "1e3", "--wav", "o.wav"},
       "--seconds 1e3: expected seconds from 0 to 86400 (e.g. 47 or 6.5), above 0"},
      {{"a.rad", "--loops", "2", "--seconds", "1", "--wav", "o.wav"},
       "--loops: give either --loops or --seconds, not both"},
      {{"a.rad", "--seconds"}, "--seconds: needs a value"},
      {{"a.rad", "--fade", "2"}, "--fade: only with --wav or --wav-dir"},
      {{"a.rad", "--imf-rate", "500", "--wav", "o.wav"},
       "--imf-rate 500: expected 280, 560 or 700 (the IMF rates of the games: Duke Nukem II, "
       "Commander Keen, Wolfenstein 3-D)"},
      {{"a.rad", "--chip"}, "--chip: needs a value"},
      {{"a.rad", "--chip", "opl2"}, "--chip opl2: expected ym3812 or opl3"},
      {{"a.rad", "--native"}, "--native: only with --wav or --wav-dir"},
      {{"a.rad", "--loops", "2"}, "--loops: only with --wav or --vgm"},
      {{"a.rad", "--wav", "same", "--vgm", "same"}, "--vgm: same is the --wav file too"},
      // Runs longer than the files can hold are refused before they start.
      {{"a.rad", "--seconds", "86400", "--wav", "o.wav"},
       "--seconds: a WAV file holds at most 12 h 25 min 38 s of sound at 48000 Hz (4 GiB)"},
      {{"a.rad", "--seconds", "43200", "--wav", "o.wav", "--native"},
       "--seconds: a WAV file holds at most 11 h 59 min 54 s of sound at 49716 Hz (4 GiB)"},
  };
  for (const Case& c : cases) {
    // New objects for each case, so that no option or message carries over to the next.
    PlayOptions o;
    problem::Problem error;
    EXPECT_FALSE(ParsePlayOptions(c.args, o, error));
    EXPECT_EQ(problem::Describe(error), c.message);
  }
}

// The kind comes from the file's content; what only some kinds take is refused for the others.
TEST(PlayOptions, OptionsForOtherKindsAreRefused) {
  struct Case {
    std::vector<std::string> args;
    InputKind kind;
    const char* message;
  };
  const Case cases[] = {
      {{"a.rad", "--wav", "o.wav", "--vgm", "x.vgm"},
       InputKind::kVgm,
       "--vgm: only for modules, DRO and IMF logs (the input is already a VGM chip log)"},
      {{"a.rad", "--wav", "o.wav", "--imf-rate", "700"},
       InputKind::kDro,
       "--imf-rate: only for IMF logs"},
  };
  for (const Case& c : cases) {
    PlayOptions o;
    problem::Problem error;
    // Parsing has to succeed first: this proves that the refusal below comes from the check of the
    // kind, not from the parser.
    ASSERT_TRUE(ParsePlayOptions(c.args, o, error)) << error;
    o.input_kind = c.kind;
    EXPECT_FALSE(CheckOptionsForInput(o, error));
    EXPECT_EQ(problem::Describe(error), c.message);
  }
  PlayOptions o;
  problem::Problem error;
  // Here the values are attached with "=". A VGM log takes --loops and --fade, and the fade is
  // kept in nanoseconds: 2.5 s becomes 2,500,000,000.
  ASSERT_TRUE(ParsePlayOptions({"a.vgm", "--wav=o.wav", "--loops=3", "--fade=2.5"}, o, error));
  o.input_kind = InputKind::kVgm;
  EXPECT_TRUE(CheckOptionsForInput(o, error)) << error;
  EXPECT_EQ(o.loops, 3);
  EXPECT_EQ(o.fade_ns, 2'500'000'000);
}

// The limits leave a second for the resampler's last samples: a render never meets the writer's.
TEST(PlayOptions, TheRenderLimitIsTheSmallestOutputsLimit) {
  PlayOptions o;
  problem::Problem error;
  ASSERT_TRUE(ParsePlayOptions({"a.rad"}, o, error));
  // With no output file there is nothing to fill up, so a live run has no limit.
  EXPECT_EQ(RenderLimitNs(o), INT64_MAX);
  ASSERT_TRUE(ParsePlayOptions({"a.rad", "--vgm", "x.vgm"}, o, error));
  // VGM counts time in 32 bits at 44,100 Hz: 2^32 / 44,100 = 97,391.5 s. Whole seconds are
  // compared, so the fraction doesn't matter.
  EXPECT_EQ(RenderLimitNs(o) / 1'000'000'000, 97391 - 1);
  ASSERT_TRUE(ParsePlayOptions({"a.rad", "--vgm", "x.vgm", "--wav", "x.wav"}, o, error));
  // With both outputs the WAV file is full first, at 2^32 / 96,000 = 44,739.2 s, and its limit
  // wins over the VGM file's.
  EXPECT_EQ(RenderLimitNs(o) / 1'000'000'000, 44739 - 1);
}

}  // namespace
}  // namespace apps::play
