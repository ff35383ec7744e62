// The recorder end to end: frames as PNG files, the log, the summary and the exit code.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "apps/record/recorder.h"
#include "driver/main_sequence.h"
#include "formats/chiplog/vgm_file.h"
#include "formats/chiplog/vgm_reader.h"
#include "support/problem_print.h"

namespace {

namespace fs = std::filesystem;

// The process id keeps test processes that run side by side apart. Tests within one process get
// the same path, so each test that uses it removes the directory at its end.
fs::path TempDir() {
  fs::path dir = fs::temp_directory_path() / ("retrace-record-test-" + std::to_string(getpid()));
  fs::create_directories(dir);
  return dir;
}

TEST(Recorder, EscapeRunWritesTheFrameAndTheLogAndExitsZero) {
  const fs::path dir = TempDir();
  apps::record::RecordOptions o;
  o.seconds_ns = 40'000'000'000;
  o.keys = {{20'000'000'000, 0x01}};
  // At about 70 retraces a second, number 482 comes near 6.9 s, well before the key at 20 s.
  o.frames[482] = (dir / "p1.png").string();
  o.log_path = (dir / "log.txt").string();
  std::ostringstream out, err;
  EXPECT_EQ(apps::record::RunRecorder(o, RetraceMain, out, err), 0) << err.str();
  // The summary goes to the error stream, so standard output holds only what the program itself
  // prints, here nothing.
  EXPECT_EQ(out.str(), "");
  EXPECT_NE(err.str().find("exit code 0,"), std::string::npos) << err.str();

  png_image image{};
  // libpng refuses the image unless the version is set before the read begins.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, o.frames[482].c_str()));
  EXPECT_EQ(image.width, 320u);
  EXPECT_EQ(image.height, 200u);
  // Beginning the read parses only the header, which is enough for the size. The pixels are never
  // read, so the reader's state has to be released by hand.
  png_image_free(&image);

  std::ifstream log(o.log_path);
  std::string line, last;
  bool saw_mode = false, saw_retrace = false;
  while (std::getline(log, line)) {
    // The whole line must match: at time 0 the program calls the BIOS video interrupt with AX =
    // 0013h, which sets the 320 x 200 mode that the PNG's size reflects.
    if (line == "0 int10 0013") saw_mode = true;
    if (line.find(" retrace 482") != std::string::npos) saw_retrace = true;
    last = line;
  }
  EXPECT_TRUE(saw_mode);
  EXPECT_TRUE(saw_retrace);
  // After the loop this is the log's final line, so nothing may be logged after the exit.
  EXPECT_NE(last.find(" exit 0"), std::string::npos) << last;
  fs::remove_all(dir);
}

TEST(Recorder, ShortMemoryEndsWith203AndTheReportOnStandardOutput) {
  apps::record::RecordOptions o;
  o.free_memory_bytes = 100000;
  std::ostringstream out, err;
  EXPECT_EQ(apps::record::RunRecorder(o, RetraceMain, out, err), 203);
  // The 21 characters are the fixed part of the message; the address after it is left unchecked.
  EXPECT_EQ(out.str().substr(0, 21), "Runtime error 203 at ");
  EXPECT_EQ(out.str().back(), '\n');
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// At program end the chip is silenced first, then vector 8 is put back, then the timer.
void ExpectOrderlyMusicEnd(const std::vector<std::string>& log) {
  // Later matches overwrite earlier ones, so each index ends at the last such line and the writes
  // made at start-up do not count. If the vector or timer line is missing, its index stays 0 and a
  // strict comparison below fails.
  size_t last_chip = 0, vector_back = 0, timer_back = 0;
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i].find(" out 389 ") != std::string::npos) last_chip = i;
    if (log[i].find(" vector 08 f000:fea5") != std::string::npos) vector_back = i;
    if (log[i].find(" out 43 36") != std::string::npos) timer_back = i;
  }
  ASSERT_GE(log.size(), 4u);
  EXPECT_LT(last_chip, vector_back);
  EXPECT_LT(vector_back, timer_back);
  // The two divisor bytes must directly follow the timer's command byte. A divisor of 0 counts as
  // 65536, which gives the BIOS rate of about 18.2 ticks a second (1193182 / 65536).
  EXPECT_NE(log[timer_back + 1].find(" out 40 00"), std::string::npos);
  EXPECT_NE(log[timer_back + 2].find(" out 40 00"), std::string::npos);
  EXPECT_NE(log.back().find(" exit "), std::string::npos);
}

// The chip log is whole (the reader gets to its end) and its tag names the show and the recorder.
void ExpectChipLogTag(const std::string& path) {
  std::string error;
  std::optional<problem::Problem> opened;
  const auto source = formats::chiplog::OpenVgmFile(path, opened);
  ASSERT_TRUE(source) << problem::TextOf(opened);
  formats::chiplog::VgmReader reader(*source);
  ASSERT_TRUE(reader.Begin()) << problem::TextOf(reader.problem());
  formats::chiplog::LogWrite write;
  // The writes themselves are not looked at; the loop only drives the reader forward. It also
  // stops on a damaged log, so the check after it tells a true end from a failure.
  while (reader.Next(write)) {
  }
  ASSERT_TRUE(reader.Ended()) << problem::TextOf(reader.problem());
  EXPECT_GT(reader.writes_read(), 500u);
  formats::chiplog::Gd3Tag tag;
  ASSERT_TRUE(reader.ReadGd3(tag));
  EXPECT_EQ(tag.title, "Retrace");
  EXPECT_EQ(tag.system, "IBM PC (OPL2)");
  EXPECT_EQ(tag.creator, "retrace-record");
}

TEST(Recorder, SoundAndChipLogAreWrittenAndTheMusicEndsInOrder) {
  const fs::path dir = TempDir();
  apps::record::RecordOptions o;
  // No key is pressed, so the run lasts until this limit, and that too counts as success.
  o.seconds_ns = 3'000'000'000;
  o.wav_path = (dir / "t.wav").string();
  o.vgm_path = (dir / "t.vgm").string();
  o.log_path = (dir / "log.txt").string();
  std::ostringstream out, err;
  EXPECT_EQ(apps::record::RunRecorder(o, RetraceMain, out, err), 0) << err.str();

  std::ifstream wav(o.wav_path, std::ios::binary);
  std::vector<uint8_t> header(44);
  wav.read(reinterpret_cast<char*>(header.data()), 44);
  // WAV numbers are little-endian: 48000 is 0xBB80, stored as 80 BB 00 00. The rate is at offset
  // 24 and the size of the sample data at offset 40 of the plain 44-byte header.
  const uint32_t rate = header[24] | header[25] << 8 | header[26] << 16 | header[27] << 24;
  const uint32_t bytes = header[40] | header[41] << 8 | header[42] << 16 | header[43] << 24;
  EXPECT_EQ(rate, 48000u);
  // Two bytes a sample on one channel: 3 s make 144000 samples, and the tolerance is 960, or 20
  // ms.
  EXPECT_NEAR(bytes / 2.0, 3 * 48000.0, 48000 * 0.02);  // 3 s and the chip's last writes

  std::ifstream vgm(o.vgm_path, std::ios::binary);
  char magic[4] = {};
  vgm.read(magic, 4);
  EXPECT_EQ(std::string(magic, 4), "Vgm ");
  ExpectChipLogTag(o.vgm_path);
  ExpectOrderlyMusicEnd(ReadLines(o.log_path));
  fs::remove_all(dir);
}

TEST(Recorder, ARunTimeErrorStillEndsTheMusicInOrder) {
  const fs::path dir = TempDir();
  apps::record::RecordOptions o;
  // The same shortage as in the test above makes the program end itself with 203, so its clean-up
  // is checked on the error path. The helper accepts whatever exit code the last line carries.
  o.free_memory_bytes = 100000;
  o.log_path = (dir / "log203.txt").string();
  std::ostringstream out, err;
  EXPECT_EQ(apps::record::RunRecorder(o, RetraceMain, out, err), 203);
  ExpectOrderlyMusicEnd(ReadLines(o.log_path));
  fs::remove_all(dir);
}

TEST(Recorder, AFrameThatCannotBeWrittenFailsTheRun) {
  apps::record::RecordOptions o;
  o.seconds_ns = 1'000'000'000;
  // The directory does not exist, so the file cannot be created. Retrace 10 comes after about 0.14
  // s, well within the 1 s run, so the write is really tried.
  o.frames[10] = "/nonexistent-dir/x.png";
  std::ostringstream out, err;
  // The recorder's own failure gives 1, and the message must name the file.
  EXPECT_EQ(apps::record::RunRecorder(o, RetraceMain, out, err), 1);
  EXPECT_NE(err.str().find("/nonexistent-dir/x.png"), std::string::npos);
}

}  // namespace
