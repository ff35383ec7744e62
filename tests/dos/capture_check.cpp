/*
 * Turns captured files into plain figures and leaves the verdict to the caller. ReadPng decodes a
 * screenshot to 8-bit RGB, and CompareFrames takes two such images and counts the pixels that
 * deviate too far. MeasureWav works on its own: it walks the chunks of a WAV file and derives
 * length, loudness and peak from the samples. The functions share no state, and failures come back
 * in the results.
 */
#include "dos/capture_check.h"

#include <png.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace dostest {

bool ReadPng(const std::string& path, RgbImage& image, std::string& error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    error = path + ": " + png.message;
    return false;
  }
  // Must be set before PNG_IMAGE_SIZE and the final read: it makes libpng convert other pixel
  // formats to three bytes per pixel, and the buffer size depends on it.
  png.format = PNG_FORMAT_RGB;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgb.assign(PNG_IMAGE_SIZE(png), 0);
  if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
    error = path + ": " + png.message;
    png_image_free(&png);
    return false;
  }
  return true;
}

FrameDifference CompareFrames(const RgbImage& expected, const RgbImage& actual, int tolerance,
                              int masked_top, int masked_bottom) {
  FrameDifference difference;
  difference.same_size = expected.width == actual.width && expected.height == actual.height;
  // The counts are still 0 here, so a caller must look at same_size before trusting them.
  if (!difference.same_size) return difference;
  for (int y = masked_top; y < expected.height - masked_bottom; ++y) {
    for (int x = 0; x < expected.width; ++x) {
      const size_t at = (static_cast<size_t>(y) * expected.width + x) * 3;
      int deviation = 0;
      for (int c = 0; c < 3; ++c) {
        // The component that is furthest off decides, so a pixel counts once even if all three
        // deviate.
        deviation = std::max(deviation, std::abs(expected.rgb[at + c] - actual.rgb[at + c]));
      }
      difference.largest_deviation = std::max(difference.largest_deviation, deviation);
      if (deviation > tolerance) ++difference.differing_pixels;
    }
  }
  return difference;
}

static uint32_t Little32(const uint8_t* p) {
  // The top byte is widened first, because shifting it as an int could reach the sign bit.
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
static uint16_t Little16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

SoundLevel MeasureWav(const std::string& path) {
  SoundLevel level;
  std::ifstream file(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    return level;
  }
  uint16_t channels = 0, bits = 0;
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const uint32_t size = Little32(&bytes[at + 4]);
    const size_t body = at + 8;
    if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && body + 16 <= bytes.size()) {
      channels = Little16(&bytes[body + 2]);
      level.sample_rate_hz = Little32(&bytes[body + 4]);
      bits = Little16(&bytes[body + 14]);
    } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
      // The format chunk has to come before the data; otherwise bits is still 0 and the result
      // stays unreadable.
      if (bits != 16 || channels == 0) return level;
      // An emulator that is killed while capturing leaves the size field short or unset.
      const size_t end = std::min(bytes.size(), size == 0 ? bytes.size() : body + size);
      double sum = 0;
      size_t count = 0;
      // Samples of all channels are taken in one run, and an odd last byte is ignored.
      for (size_t i = body; i + 1 < end; i += 2, ++count) {
        const int sample = static_cast<int16_t>(Little16(&bytes[i]));
        sum += static_cast<double>(sample) * sample;
        level.peak = std::max(level.peak, std::abs(sample));
      }
      level.frames = static_cast<uint32_t>(count / channels);
      level.rms = count ? std::sqrt(sum / count) : 0;
      level.readable = true;
      return level;
    }
    // RIFF pads chunks to an even length: a body of 5 bytes takes up 6.
    at = body + size + (size & 1);
  }
  return level;
}

}  // namespace dostest
