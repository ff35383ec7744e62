// Runs the retrace-play executable on small generated chip logs.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "formats/chiplog/vgm_file.h"
#include "formats/chiplog/vgm_reader.h"
#include "formats/chiplog/vgm_writer.h"
#include "support/problem_print.h"
#include "temp_files.h"

// The prefix is the one TempPath puts at the front of its names, so the two have to change
// together.
RETRACE_REMOVE_TEMP_FILES_AT_END("play_test_");

namespace {

// The process id keeps parallel runs apart and the test's name keeps tests apart. Within one test
// the same name gives the same path again. It needs a running test, because current_test_info() is
// null outside one.
std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "play_test_" + std::to_string(getpid()) + "_" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
}

// A file that can't be opened gives an empty vector, not an error, so callers check the size
// before they index into it.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct PlayResult {
  int exit_code;
  std::string err;
};

// The command goes through the shell, so args is split at spaces. Stderr lands in one file per
// test, which each further call overwrites; it is read back before returning. An exit_code of -1
// stands for a run that did not exit normally.
PlayResult Play(const std::string& args) {
  const std::string err_path = TempPath("stderr.txt");
  const int status =
      std::system((std::string(RETRACE_PLAY_PATH) + " " + args + " 2>" + err_path).c_str());
  const std::vector<uint8_t> err = ReadFile(err_path);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(err.begin(), err.end())};
}

// The caller makes sure that at + 3 is inside f. The top byte is widened before its shift, since
// 0x80 or more shifted by 24 would not fit an int. Bytes 34 C2 00 00 give 0xC234 = 49716.
uint32_t Le32(const std::vector<uint8_t>& f, size_t at) {
  return f[at] | f[at + 1] << 8 | f[at + 2] << 16 | static_cast<uint32_t>(f[at + 3]) << 24;
}

// Half a second of one sine-like note on channel 0, keyed on at 0.1 s.
std::string WriteNoteVgm() {
  using formats::chiplog::TimedWrite;
  // Each entry is a time in nanoseconds, a register and a value. Only the last write sets the
  // key-on bit, so nothing sounds earlier. 0xA0 and 0xB0 together hold F-number 0x244 = 580 in
  // block 4: 580 × 49716 / 65536 is about 440 Hz.
  const std::vector<TimedWrite> writes = {
      {0, 0x01, 0x20}, {0, 0x20, 0x01}, {0, 0x40, 0x3F},  // modulator silent
      {0, 0x60, 0xF0}, {0, 0x80, 0x07}, {0, 0x23, 0x01}, {0, 0x43, 0x00},           {0, 0x63, 0xF0},
      {0, 0x83, 0x07}, {0, 0xC0, 0x01}, {0, 0xA0, 0x44}, {100'000'000, 0xB0, 0x32},
  };
  const std::string path = TempPath("note.vgm");
  problem::Problem error;
  // EXPECT, since ASSERT returns without a value and would not compile in a function that returns
  // a string.
  EXPECT_TRUE(formats::chiplog::WriteVgmFile(path, writes, 500'000'000, error)) << error;
  return path;
}

TEST(RetracePlay, NativeRenderHasTheTimingRulesLengthAndSound) {
  const std::string vgm = WriteNoteVgm(), wav = TempPath("native.wav");
  const PlayResult run = Play(vgm + " --wav " + wav + " --native");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::vector<uint8_t> f = ReadFile(wav);
  ASSERT_GE(f.size(), 44u);
  // 0.5 s = 22,050 VGM samples -> floor(22050 × 3,579,545 / 3,175,200) = 24,857 chip samples.
  EXPECT_EQ(Le32(f, 24), 49716u);
  EXPECT_EQ(Le32(f, 40), 2u * 24857);
  EXPECT_EQ(f.size(), 44u + 2 * 24857);
  // Silence before the key-on at 0.1 s (sample 4971), a tone after it.
  auto sample = [&](size_t i) { return static_cast<int16_t>(f[44 + 2 * i] | f[45 + 2 * i] << 8); };
  int peak_before = 0, peak_after = 0;
  // 0.1 s is 4,410 VGM samples, and floor(4410 × 3,579,545 / 3,175,200) = 4971, so samples 0 to
  // 4970 must be exactly zero.
  for (size_t i = 0; i < 4971; ++i) peak_before = std::max(peak_before, std::abs(sample(i)));
  for (size_t i = 4971; i < 24857; ++i) peak_after = std::max(peak_after, std::abs(sample(i)));
  EXPECT_EQ(peak_before, 0);
  EXPECT_GT(peak_after, 1000);
}

TEST(RetracePlay, DefaultRenderIsConvertedTo48kHz) {
  const std::string vgm = WriteNoteVgm(), wav = TempPath("48k.wav");
  const PlayResult run = Play(vgm + " --wav " + wav);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::vector<uint8_t> f = ReadFile(wav);
  ASSERT_GE(f.size(), 44u);
  EXPECT_EQ(Le32(f, 24), 48000u);
  // 24,857 chip samples at 3,579,545 / 72 Hz last 0.49998 s: 23,999.3 samples at 48 kHz.
  const double samples = Le32(f, 40) / 2.0;
  // The tolerance of one sample accepts a count of 23,999 or 24,000, so the test does not fix how
  // the converter rounds the end.
  EXPECT_NEAR(samples, 24857 * 48000 / (3579545.0 / 72), 1.0);
  EXPECT_EQ(f.size(), 44u + Le32(f, 40));
}

// Exit code 1 goes with a file that can't be read or written, 2 with a wrong command line. Only
// the second kind adds the hint about --help.
TEST(RetracePlay, ExitCodesTellBadFilesFromBadArguments) {
  const std::string damaged = TempPath("damaged.vgm");
  {
    std::vector<uint8_t> file;
    problem::Problem error;
    ASSERT_TRUE(formats::chiplog::EncodeVgm({{0, 0x20, 1}}, 1'000'000, file, error));
    // The writes start at byte 0x80 = 128 and take 3 bytes each. A length of 0x82 keeps the
    // command and its register but drops the value, so the message names byte 128.
    file.resize(0x82);  // cut inside the first write
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // player opens the file.
    std::ofstream(damaged, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
  }
  PlayResult run = Play(damaged + " --wav " + TempPath("x.wav"));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "retrace-play: " + damaged +
                         ": byte 128: command 0x5A runs past the end of the file\n");

  run = Play(TempPath("absent.vgm") + " --wav " + TempPath("x.wav"));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "retrace-play: " + TempPath("absent.vgm") + ": No such file or directory\n");

  // The input is good here, so the message has to name the output path.
  run = Play(WriteNoteVgm() + " --wav /nonexistent-dir/out.wav");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "retrace-play: /nonexistent-dir/out.wav: No such file or directory\n");

  run = Play(WriteNoteVgm() + " --wav " + TempPath("x.wav") + " --fast");
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err, "retrace-play: --fast: unknown option\ntry 'retrace-play --help'\n");

  run = Play("");
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err, "retrace-play: FILE: missing the file to play\ntry 'retrace-play --help'\n");
}

// Replaces any earlier content. The temporary stream closes within the statement, so the file is
// complete when this returns.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

TEST(RetracePlay, TheTunesModuleFileRendersOnePassOf4608Seconds) {
  const std::string wav = TempPath("tune.wav"), vgm = TempPath("tune.vgm");
  const PlayResult run = Play(std::string(TUNE_RAD_PATH) + " --wav " + wav + " --vgm " + vgm);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_NE(run.err.find("2304 ticks"), std::string::npos) << run.err;
  const std::vector<uint8_t> f = ReadFile(wav);
  ASSERT_GE(f.size(), 44u);
  EXPECT_EQ(Le32(f, 24), 48000u);
  // 2304 ticks of 23,861 / 1,193,182 s last 46.075 s. A tolerance of one tick, about 0.02 s,
  // covers the gap to the round 46.08.
  const double tick_s = 23861.0 / 1193182.0;
  EXPECT_NEAR(Le32(f, 40) / 2.0 / 48000, 46.08, tick_s);
  // Sound, not silence.
  int peak = 0;
  for (size_t i = 44; i + 1 < f.size(); i += 2)
    peak = std::max(peak, std::abs(static_cast<int16_t>(f[i] | f[i + 1] << 8)));
  EXPECT_GT(peak, 1000);

  formats::chiplog::ChipLog log;
  std::string error;
  // Comparing the text with "" makes a failure print the loader's message.
  ASSERT_EQ(problem::TextOf(formats::chiplog::LoadVgmFile(vgm, log)), "");
  EXPECT_NEAR(static_cast<double>(log.total_vgm_time) / 44100, 46.08, tick_s);
  EXPECT_GT(log.writes.size(), 7000u);
  // The first writes are the player's set-up: 214 zeros from 0x20 up, then 0x01 <- 0x20.
  ASSERT_GT(log.writes.size(), 215u);
  // Registers 0x20 to 0xF5 are 214 writes, at indexes 0 to 213, so index 214 is the first one
  // after them.
  EXPECT_EQ(log.writes[0].reg, 0x20);
  EXPECT_EQ(log.writes[214].reg, 0x01);
  EXPECT_EQ(log.writes[214].value, 0x20);

  // The tune's order list starts over at its first entry: the loop is the whole tune, after the
  // set-up. The tag names it (it has no description) and the program that made the file.
  const std::vector<uint8_t> bytes = ReadFile(vgm);
  ASSERT_GT(bytes.size(), 0x80u);
  // The set-up ends with 0x08 and 0xBD cleared: 217 writes of 3 bytes before the first tick.
  EXPECT_EQ(log.writes[216].reg, 0xBD);
  // The loop offset is stored relative to its own field at 0x1C, which is why 0x1C is added back:
  // 751 + 28 = 779 = 128 + 651. The sum only works out if no wait command lies between the set-up
  // writes.
  EXPECT_EQ(Le32(bytes, 0x1C) + 0x1C, 0x80u + 217 * 3);
  // The loop's length equals the whole log's, so the set-up before the loop point takes no time.
  EXPECT_EQ(Le32(bytes, 0x20), log.total_vgm_time);
  formats::chiplog::MemorySource source(bytes);
  formats::chiplog::VgmReader reader(source);
  ASSERT_TRUE(reader.Begin());
  formats::chiplog::LogWrite w;
  // The writes themselves don't matter here; the log is read to its end so that the reader has
  // passed the loop point.
  while (reader.Next(w)) {
  }
  EXPECT_TRUE(reader.loop_reached());
  EXPECT_EQ(reader.loop_vgm_time(), 0u);
  formats::chiplog::Gd3Tag tag;
  ASSERT_TRUE(reader.ReadGd3(tag));
  EXPECT_EQ(tag.title, "tune.rad");  // its file's name
  EXPECT_EQ(tag.system, "IBM PC (OPL2)");
  EXPECT_EQ(tag.creator, "retrace-play");
}

TEST(RetracePlay, AMalformedModuleIsRefusedInOneLine) {
  std::vector<uint8_t> tune = ReadFile(TUNE_RAD_PATH);
  // Pins the tune's size, because the cut at 2000 and the pattern number expected below hold only
  // for this very file.
  ASSERT_EQ(tune.size(), 2074u);
  tune.resize(2000);  // cuts into the last pattern
  const std::string path = TempPath("cut.rad");
  WriteFile(path, tune);
  const PlayResult run = Play(path + " --wav " + TempPath("x.wav"));
  EXPECT_EQ(run.exit_code, 1);
  // rfind with position 0 tests for a prefix. The byte's number is left open.
  EXPECT_EQ(run.err.rfind("retrace-play: " + path + ": byte ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("pattern 5"), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

}  // namespace
