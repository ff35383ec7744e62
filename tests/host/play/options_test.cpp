/*
 * Checks that command-line arguments become the right PlayOptions and that each faulty list gives
 * its exact message, which starts with the argument at fault.
 */
#include "host/play/options.h"

#include <gtest/gtest.h>

namespace host::play {
namespace {

TEST(PlayOptions, ReadsInputOutputAndRate) {
  PlayOptions o;
  std::string error;
  ASSERT_TRUE(ParsePlayOptions({"song.vgm", "--wav", "out.wav"}, o, error)) << error;
  EXPECT_EQ(o.input_path, "song.vgm");
  EXPECT_EQ(o.input_kind, InputKind::kVgm);
  EXPECT_EQ(o.wav_path, "out.wav");
  EXPECT_FALSE(o.native_rate);

  // The second parse reuses `o`, so the earlier song.vgm must not count as a first input. The file
  // also comes last here, with a capital extension and a dot in its directory.
  ASSERT_TRUE(ParsePlayOptions({"--native", "--wav", "x.wav", "dir.v1/SONG.VGZ"}, o, error));
  EXPECT_EQ(o.input_path, "dir.v1/SONG.VGZ");
  EXPECT_TRUE(o.native_rate);
}

TEST(PlayOptions, ErrorsNameTheArgument) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Each list has one fault. The dot in vgm.d/song belongs to the directory, so it gives no
  // extension.
  const Case cases[] = {
      {{"song.vgm", "--wav"}, "--wav: needs an output file name"},
      {{"song.vgm", "--wav", ""}, "--wav: needs an output file name"},
      {{"song.vgm", "--wav", "o.wav", "--loud"}, "--loud: unknown option"},
      {{"song.mid", "--wav", "o.wav"}, "song.mid: not a .vgm or .vgz file"},
      {{"vgm.d/song", "--wav", "o.wav"}, "vgm.d/song: not a .vgm or .vgz file"},
      {{"a.vgm", "b.vgm", "--wav", "o.wav"}, "b.vgm: only one input file can be played"},
      {{"--wav", "o.wav"}, "FILE: missing the file to play"},
      {{"song.vgm"}, "--wav: needed (give the file to write)"},
  };
  for (const Case& c : cases) {
    PlayOptions o;
    std::string error;
    EXPECT_FALSE(ParsePlayOptions(c.args, o, error));
    EXPECT_EQ(error, c.message);
  }
}

}  // namespace
}  // namespace host::play
