/*
 * Checks the WAV output at two levels: the header bytes computed for a given rate and sample
 * count, and whole files written through open, append and close. The files are read back only
 * after the close and compared byte for byte with the computed header and the samples sent in.
 * Small little-endian readers decode the fields independently of the writer. The last test covers
 * a path that cannot be created and calls on a writer with no open file.
 */
#include "host/sound/wav_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <vector>
#include "support/problem_print.h"
#include "temp_files.h"

namespace host::sound {

// The same prefix starts each name TempPath makes; keep the two in step.
RETRACE_REMOVE_TEMP_FILES_AT_END("wav_writer_test_");

namespace {

uint32_t Le32(const uint8_t* p) {
  // The top byte is widened first because a byte of 0x80 or more shifted by 24 does not fit a
  // signed int.
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
std::string Tag(const uint8_t* p) {
  // The length is given because a chunk tag has no terminating zero.
  return std::string(reinterpret_cast<const char*>(p), 4);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Call it only inside a running test, as the name includes the current test's. That and the
// process id keep equal suffixes apart.
std::string TempPath(const char* name) {
  return ::testing::TempDir() + "wav_writer_test_" + std::to_string(getpid()) + "_" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name() + name;
}

TEST(WavHeader, FieldsDescribeMono16BitPcm) {
  struct Case {
    uint32_t rate_hz;
    uint64_t samples;
  };
  for (const Case c :
       {Case{48000, 0}, Case{49716, 1}, Case{44100, 70000}, Case{8000, kWavMaxSamples}}) {
    SCOPED_TRACE(c.samples);
    const auto h = WavHeader(c.rate_hz, c.samples);
    const uint32_t data_bytes = static_cast<uint32_t>(c.samples * 2);
    EXPECT_EQ(Tag(&h[0]), "RIFF");
    // The RIFF size leaves out its own tag and size field: 44 header bytes less 8 is 36, plus the
    // data.
    EXPECT_EQ(Le32(&h[4]), 36 + data_bytes);
    EXPECT_EQ(Tag(&h[8]), "WAVE");
    EXPECT_EQ(Tag(&h[12]), "fmt ");
    EXPECT_EQ(Le32(&h[16]), 16u);
    EXPECT_EQ(Le16(&h[20]), 1);  // PCM
    EXPECT_EQ(Le16(&h[22]), 1);  // mono
    EXPECT_EQ(Le32(&h[24]), c.rate_hz);
    EXPECT_EQ(Le32(&h[28]), c.rate_hz * 2);
    EXPECT_EQ(Le16(&h[32]), 2);
    EXPECT_EQ(Le16(&h[34]), 16);
    EXPECT_EQ(Tag(&h[36]), "data");
    EXPECT_EQ(Le32(&h[40]), data_bytes);
  }
  // The largest file still has a RIFF size that fits its field without wrapping.
  EXPECT_EQ(Le32(&WavHeader(8000, kWavMaxSamples)[4]), 36 + 2 * kWavMaxSamples);
  // One more sample would not fit: the size is even, so it is 0xFFFFFFFE here, and two more bytes
  // would pass 32 bits.
  EXPECT_GE(36 + 2 * kWavMaxSamples, 0xFFFFFFFFull - 1);
}

TEST(WavWriter, StreamedSamplesLandLittleEndianAfterAFinalHeader) {
  const std::string path = TempPath(".wav");
  WavWriter wav;
  problem::Problem error;
  ASSERT_TRUE(wav.Open(path, 49716, error)) << error;
  // Many chunks of odd sizes, more than 64 KiB in all, so the sizes need all 32 bits.
  std::vector<int16_t> expected;
  for (int chunk = 0; chunk < 50; ++chunk) {
    // Sizes run from 1000 to 2813 samples, 95,325 in all, or 190,650 bytes.
    std::vector<int16_t> samples(1000 + 37 * chunk);
    // Values follow the position in the whole stream, starting -32768, -24849, so a lost or
    // repeated chunk shows up as a mismatch.
    for (size_t i = 0; i < samples.size(); ++i)
      samples[i] = static_cast<int16_t>((expected.size() + i) * 7919 % 65536 - 32768);
    ASSERT_TRUE(wav.Append(samples, error)) << error;
    expected.insert(expected.end(), samples.begin(), samples.end());
  }
  const int16_t extremes[] = {-32768, -2, -1, 0, 1, 32767};
  ASSERT_TRUE(wav.Append(extremes, error));
  expected.insert(expected.end(), std::begin(extremes), std::end(extremes));
  EXPECT_EQ(wav.SampleCount(), expected.size());
  ASSERT_TRUE(wav.Close(error)) << error;

  const std::vector<uint8_t> file = ReadFile(path);
  ASSERT_EQ(file.size(), kWavHeaderBytes + 2 * expected.size());
  const auto header = WavHeader(49716, expected.size());
  // The count was unknown at Open, so this holds only if the header ends up with the final one.
  EXPECT_TRUE(std::equal(header.begin(), header.end(), file.begin()));
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(static_cast<int16_t>(Le16(&file[kWavHeaderBytes + 2 * i])), expected[i]) << i;
  }
  // Steps back over the six extremes to check raw bytes without the help of Le16.
  const size_t last = kWavHeaderBytes + 2 * (expected.size() - 6);
  EXPECT_EQ(file[last], 0x00);  // -32768
  EXPECT_EQ(file[last + 1], 0x80);
  EXPECT_EQ(file[last + 2], 0xFE);  // -2
  EXPECT_EQ(file[last + 3], 0xFF);
}

TEST(WavWriter, EmptyFileIsAValidHeader) {
  const std::string path = TempPath(".wav");
  problem::Problem error;
  {
    WavWriter wav;
    ASSERT_TRUE(wav.Open(path, 48000, error)) << error;
    ASSERT_TRUE(wav.Close(error)) << error;
  }
  const std::vector<uint8_t> file = ReadFile(path);
  const auto header = WavHeader(48000, 0);
  // Comparing whole vectors also rules out stray bytes after the header.
  EXPECT_EQ(file, std::vector<uint8_t>(header.begin(), header.end()));
}

TEST(WavWriter, ReportsFilesItCannotCreateAndMisuse) {
  WavWriter wav;
  problem::Problem error;
  EXPECT_FALSE(wav.Open("/nonexistent-dir/out.wav", 48000, error));
  EXPECT_EQ(error, (problem::Problem{.file = "/nonexistent-dir/out.wav",
                                     .text = "No such file or directory",
                                     .kind = problem::Kind::kUnreadable}));
  const int16_t one[] = {1};
  // After the failed Open there is no file, so both calls must return false.
  EXPECT_FALSE(wav.Append(one, error));
  EXPECT_FALSE(wav.Close(error));
}

}  // namespace
}  // namespace host::sound
