// A folder of music, several files or a playlist, through retrace-play as a listener runs it:
// each file rendered into --wav-dir under its own name (no two outputs with one), a refused file
// named and skipped, the exit code saying whether any was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/chiplog/vgm_test_files.h"
#include "support/child_process.h"
#include "temp_files.h"

namespace {

namespace fs = std::filesystem;
using formats::chiplog::test::PutLe32;
using formats::chiplog::test::Save;

class Playlist : public test_support::TempDirTest {
 protected:
  Playlist() : TempDirTest("playlist_test_") {}
  test_support::Finished Play(const std::vector<std::string>& args) {
    return test_support::RunToEnd(RETRACE_PLAY_PATH, args, Path("run"));
  }
  // The names in `dir`, sorted.
  static std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

// A second of one note on channel 0: an OPL2 log (clock field 0x50, command 0x5A) or an OPL3 one
// (0x5C, 0x5E).
std::vector<uint8_t> NoteLog(bool opl3) {
  std::vector<uint8_t> f(0x100, 0);
  f[0] = 'V', f[1] = 'g', f[2] = 'm', f[3] = ' ';
  PutLe32(f, 0x08, 0x171);
  PutLe32(f, 0x34, 0x100 - 0x34);
  PutLe32(f, opl3 ? 0x5C : 0x50, opl3 ? 14318180 : 3579545);
  const uint8_t code = opl3 ? 0x5E : 0x5A;
  for (const auto& [reg, value] : std::vector<std::pair<uint8_t, uint8_t>>{{0x20, 0x01},
                                                                           {0x23, 0x01},
                                                                           {0x40, 0x3F},
                                                                           {0x43, 0x00},
                                                                           {0x60, 0xF0},
                                                                           {0x63, 0xF0},
                                                                           {0x80, 0x07},
                                                                           {0x83, 0x07},
                                                                           {0xA0, 0x44},
                                                                           {0xB0, 0x32}}) {
    f.insert(f.end(), {code, reg, value});
  }
  f.insert(f.end(), {0x61, 0x44, 0xAC, 0x66});
  return f;
}

TEST_F(Playlist, AFolderRendersEachFileIntoItsOwnWav) {
  fs::create_directories(Path("music/sub"));
  Save(Path("music/a_opl2.vgm"), NoteLog(false));
  Save(Path("music/b_opl3.vgm"), NoteLog(true));
  Save(Path("music/c_notes.txt"), std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'});  // refused
  Save(Path("music/song.vgm"), NoteLog(false));
  Save(Path("music/song.vgz"), NoteLog(true));  // the same name once the extension goes
  Save(Path("music/.hidden.vgm"), NoteLog(false));
  Save(Path("music/sub/deeper.vgm"), NoteLog(false));  // folders inside are not walked

  const auto run = Play({Path("music"), "--wav-dir", Path("out"), "--seconds", "0.5"});
  EXPECT_EQ(run.code, 1) << run.err;  // one file was refused
  EXPECT_NE(run.err.find(Path("music/c_notes.txt") + ": "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("4 of 5 files played; not played: " + Path("music/c_notes.txt")),
            std::string::npos)
      << run.err;
  const std::vector<std::string> expected = {"a_opl2.wav", "b_opl3.wav", "song (2).wav",
                                             "song.wav"};
  EXPECT_EQ(Names(Path("out")), expected);
  for (const std::string& name : expected) {
    EXPECT_GT(test_support::ValidWavSamples(Path("out/" + name)), 20000) << name;
  }
  // The OPL3 log's WAV is stereo, the OPL2 ones mono.
  EXPECT_EQ(test_support::ReadText(Path("out/b_opl3.wav"))[22], 2);
  EXPECT_EQ(test_support::ReadText(Path("out/a_opl2.wav"))[22], 1);
  EXPECT_EQ(test_support::ReadText(Path("out/song (2).wav"))[22], 2);  // song.vgz, the OPL3 one

  // A playlist (relative entries from its folder, comments and a byte-order mark) and files
  // named on the command line; all playable: exit code 0.
  Save(Path("music/list.m3u8"),
       std::vector<uint8_t>{0xEF, 0xBB, 0xBF, '#', 'E', 'X', 'T', 'M', '3', 'U', '\r', '\n', 's',
                            'u',  'b',  '/',  'd', 'e', 'e', 'p', 'e', 'r', '.', 'v',  'g',  'm',
                            '\r', '\n', 'a',  '_', 'o', 'p', 'l', '2', '.', 'v', 'g',  'm',  '\n'});
  const auto listed = Play({Path("music/list.m3u8"), Path("music/b_opl3.vgm"), "--wav-dir",
                            Path("out2"), "--seconds", "0.2"});
  EXPECT_EQ(listed.code, 0) << listed.err;
  EXPECT_EQ(Names(Path("out2")),
            (std::vector<std::string>{"a_opl2.wav", "b_opl3.wav", "deeper.wav"}));
  EXPECT_NE(listed.err.find("1/3 " + Path("music/sub/deeper.vgm")), std::string::npos)
      << listed.err;
}

}  // namespace
