/*
 * Writes real files to the test temp directory and loads them with LoadVgmFile, checking that gzip
 * packing leaves the log unchanged and that a refusal carries the path. SampleVgm encodes a known
 * log, Gzip packs it, Save stores it under a name from TempPath, and the loaded log or the error
 * text is compared. The refusal test loads some of its saved files a second time by name, so
 * TempPath must give the same path throughout one test.
 */
#include "formats/chiplog/vgm_file.h"
#include "support/problem_print.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>

#include "formats/chiplog/vgm_writer.h"
#include "temp_files.h"
#include "vgm_test_files.h"

namespace formats::chiplog {

RETRACE_REMOVE_TEMP_FILES_AT_END("vgm_file_test_");

namespace {

// The process id and the running test's name keep parallel runs and different tests apart.
// current_test_info() is null outside a running test, so call this only while one runs.
std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "vgm_file_test_" + std::to_string(getpid()) + "_" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
}

using test::Gzip;
using test::Save;

// 3,000 writes 3 ms apart put the last at 8.997 s, so the 9 s length lies beyond it and has to
// survive the round trip separately.
std::vector<uint8_t> SampleVgm() {
  std::vector<TimedWrite> writes;
  for (int k = 0; k < 3000; ++k)
    writes.push_back(
        {k * 3'000'000LL, static_cast<uint8_t>(0xA0 + k % 9), static_cast<uint8_t>(k)});
  std::vector<uint8_t> file;
  problem::Problem error;
  EXPECT_TRUE(EncodeVgm(writes, 9'000'000'000LL, file, error)) << error;
  return file;
}

TEST(VgmFile, CompressedAndPlainFilesGiveTheSameLog) {
  const std::vector<uint8_t> vgm = SampleVgm();
  const std::string plain = TempPath("song.vgm"), packed = TempPath("song.vgz");
  Save(plain, vgm);
  Save(packed, Gzip(vgm));
  ChipLog a, b;
  std::string error;
  ASSERT_EQ(problem::TextOf(LoadVgmFile(plain, a)), "");
  ASSERT_EQ(problem::TextOf(LoadVgmFile(packed, b)), "");
  ASSERT_EQ(a.writes.size(), 3000u);
  ASSERT_EQ(b.writes.size(), a.writes.size());
  for (size_t i = 0; i < a.writes.size(); ++i) {
    ASSERT_EQ(b.writes[i].vgm_time, a.writes[i].vgm_time);
    ASSERT_EQ(b.writes[i].reg, a.writes[i].reg);
    ASSERT_EQ(b.writes[i].value, a.writes[i].value);
  }
  EXPECT_EQ(a.total_vgm_time, 9u * 44100);
  EXPECT_EQ(b.total_vgm_time, a.total_vgm_time);
}

TEST(VgmFile, RefusesUnreadableAndDamagedFilesWithThePath) {
  const std::vector<uint8_t> packed = Gzip(SampleVgm());
  std::vector<uint8_t> bad_crc = packed;
  bad_crc[bad_crc.size() - 6] ^= 0xFF;  // the CRC-32 of the inflated data
  std::vector<uint8_t> bad_method = packed;
  bad_method[2] = 7;  // only deflate (8) exists
  // A complete ten-byte gzip header, then 0xFF, whose low bits select the reserved deflate block
  // type 3: the inflating fails, not the header check.
  std::vector<uint8_t> garbage = {0x1F, 0x8B, 0x08, 0x00, 0, 0, 0, 0, 0, 3, 0xFF, 0xFF, 0xFF};
  const std::vector<uint8_t> cut(packed.begin(), packed.begin() + packed.size() / 2);
  // The header fills bytes 0 to 127 and the whole write 128 to 130, so the cut command sits at
  // byte 131, counted in the inflated data.
  std::vector<uint8_t> damaged_vgm = test::With(test::Header(), {0x5A, 0x20, 0x01, 0x5A});

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string message_start;
  };
  const Case cases[] = {
      {"crc.vgz", bad_crc, ": byte "},
      {"method.vgz", bad_method, ": byte "},
      {"garbage.vgz", garbage, ": byte "},
      {"cut.vgz", cut, ": byte "},
      {"damaged.vgz", Gzip(damaged_vgm), ": byte 131: command 0x5A runs past the end of the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = TempPath(c.name);
    Save(path, c.bytes);
    ChipLog log;
    std::string error;
    error = problem::TextOf(LoadVgmFile(path, log));
    EXPECT_EQ(error.rfind(path + c.message_start, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
  std::string error;
  ChipLog log;
  for (const char* name : {"crc.vgz", "method.vgz", "garbage.vgz"}) {
    error = problem::TextOf(LoadVgmFile(TempPath(name), log));
    EXPECT_NE(error.find("the gzip data is damaged"), std::string::npos) << error;
  }
  error = problem::TextOf(LoadVgmFile(TempPath("cut.vgz"), log));
  EXPECT_NE(error.find("the gzip data is cut short"), std::string::npos) << error;

  error = problem::TextOf(LoadVgmFile(TempPath("missing.vgm"), log));
  EXPECT_EQ(error, TempPath("missing.vgm") + ": No such file or directory");
}

}  // namespace
}  // namespace formats::chiplog
