// The checks the DOSBox test relies on must be able to fail: a frame that differs outside the
// border rows, a screenshot of another size, a silent sound capture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "dos/capture_check.h"
#include "host/image/frame_image.h"
#include "host/image/png_file.h"

namespace {

dostest::RgbImage Plain(int width, int height, uint8_t value) {
  dostest::RgbImage image;
  image.width = width;
  image.height = height;
  image.rgb.assign(static_cast<size_t>(width) * height * 3, value);
  return image;
}

// Pixels are row-major with three bytes each: x 10, y 100, component 2 at width 320 is byte (32000
// + 10) * 3 + 2 = 96032. The position must lie inside the image.
void SetPixel(dostest::RgbImage& image, int x, int y, int component, uint8_t value) {
  image.rgb[(static_cast<size_t>(y) * image.width + x) * 3 + component] = value;
}

// With tolerance 4 and three rows masked at either end, 104 passes and 105 counts, and rows 3 to
// 196 are compared.
TEST(CompareFrames, CountsPixelsBeyondTheToleranceOutsideTheMaskedRows) {
  struct Case {
    const char* what;
    int x, y, component;
    uint8_t value;  // the reference is 100 everywhere
    int differing;
  } cases[] = {
      {"within tolerance above", 10, 100, 0, 104, 0},
      {"within tolerance below", 10, 100, 2, 96, 0},
      {"just beyond", 10, 100, 1, 105, 1},
      {"far off", 319, 196, 2, 0, 1},
      {"first masked row at the top", 5, 2, 0, 0, 0},
      {"first compared row", 5, 3, 0, 0, 1},
      {"first masked row at the bottom", 5, 197, 0, 0, 0},
  };
  const dostest::RgbImage reference = Plain(320, 200, 100);
  for (const Case& c : cases) {
    // A fresh copy per case keeps the count at one changed pixel or none.
    dostest::RgbImage capture = reference;
    SetPixel(capture, c.x, c.y, c.component, c.value);
    const dostest::FrameDifference d = dostest::CompareFrames(reference, capture, 4, 3, 3);
    EXPECT_TRUE(d.same_size) << c.what;
    EXPECT_EQ(d.differing_pixels, c.differing) << c.what;
  }
}

TEST(CompareFrames, AScreenOfAnotherSizeNeverMatches) {
  // Both images are black, so the size alone tells them apart.
  const dostest::FrameDifference d =
      dostest::CompareFrames(Plain(320, 200, 0), Plain(640, 400, 0), 4, 3, 3);
  EXPECT_FALSE(d.same_size);
}

TEST(ReadPng, ReadsBackWhatTheRecorderWrites) {
  dostest::RgbImage written = Plain(320, 200, 0);
  // The cast wraps at 256. A row of 960 bytes shifts the pattern by 64, so neighbouring rows
  // differ and swapped rows or components would show.
  for (size_t i = 0; i < written.rgb.size(); ++i) written.rgb[i] = static_cast<uint8_t>(i * 7);
  const std::string path = testing::TempDir() + "dos_capture_check_test.png";
  problem::Problem refused;
  ASSERT_TRUE(host::image::WriteRgbPng(path, written.rgb.data(), 320, 200, refused))
      << problem::Describe(refused);
  std::string error;
  dostest::RgbImage read;
  ASSERT_TRUE(dostest::ReadPng(path, read, error)) << error;
  EXPECT_EQ(read.width, 320);
  EXPECT_EQ(read.height, 200);
  EXPECT_EQ(read.rgb, written.rgb);
  EXPECT_FALSE(dostest::ReadPng(path + ".missing", read, error));
  std::remove(path.c_str());
}

// The size field is passed apart from the samples so that a header can disagree with the data that
// follows it.
void WriteWav(const std::string& path, const std::vector<int16_t>& samples, uint32_t data_size) {
  auto put32 = [](std::ofstream& out, uint32_t v) {
    // WAV fields are little-endian, low byte first: 44100 is written as 44 AC 00 00 in hex.
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>(v >> (8 * i)));
  };
  auto put16 = [](std::ofstream& out, uint16_t v) {
    out.put(static_cast<char>(v));
    out.put(static_cast<char>(v >> 8));
  };
  std::ofstream out(path, std::ios::binary);
  out.write("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 36 more header bytes, then the data.
  put32(out, 36 + data_size);
  out.write("WAVEfmt ", 8);
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, 2);  // stereo
  put32(out, 44100);
  // Bytes per second: a stereo frame of two 16-bit samples takes 4 bytes.
  put32(out, 44100 * 4);
  put16(out, 4);
  put16(out, 16);
  out.write("data", 4);
  put32(out, data_size);
  for (int16_t s : samples) put16(out, static_cast<uint16_t>(s));
}

TEST(MeasureWav, TellsSilenceFromSound) {
  const std::string path = testing::TempDir() + "dos_capture_check_test.wav";
  // 4410 stereo frames, a tenth of a second, held as 8820 interleaved samples.
  std::vector<int16_t> samples(2 * 4410, 0);
  WriteWav(path, samples, static_cast<uint32_t>(samples.size() * 2));
  dostest::SoundLevel level = dostest::MeasureWav(path);
  ASSERT_TRUE(level.readable);
  EXPECT_EQ(level.frames, 4410u);
  EXPECT_EQ(level.rms, 0);

  for (size_t i = 0; i < samples.size(); ++i) {
    // i / 2 is the frame number, so left and right get the same value of the sine.
    samples[i] = static_cast<int16_t>(10000 * std::sin(static_cast<double>(i / 2) * 0.05));
  }
  // A capture cut off while recording keeps 0 in its size field: the data runs to the file's end.
  WriteWav(path, samples, 0);
  level = dostest::MeasureWav(path);
  ASSERT_TRUE(level.readable);
  EXPECT_EQ(level.frames, 4410u);
  // A sine's rms is its amplitude over the square root of 2, about 7071 here. The margin of 100
  // allows for the run not ending on a whole period and for truncation to integers.
  EXPECT_NEAR(level.rms, 10000 / std::sqrt(2.0), 100);
  // Steps of 0.05 radians put some sample within 0.025 of a crest, at about 9996, so the full
  // 10000 need not be reached.
  EXPECT_GE(level.peak, 9990);
  std::remove(path.c_str());
}

}  // namespace
