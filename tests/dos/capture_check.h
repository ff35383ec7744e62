// Checks of what an emulator captured from RETRACE.COM: a screenshot against the recorder's frame,
// the screen mode a screenshot shows, and whether a sound capture holds more than silence.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dostest {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // width x height x 3, row-major
};

bool ReadPng(const std::string& path, RgbImage& image, std::string& error);

struct FrameDifference {
  bool same_size = false;
  int differing_pixels = 0;  // outside the masked rows, beyond the tolerance
  int largest_deviation = 0;
};

// Compares two images pixel by pixel, each component within `tolerance`, skipping the rows in
// [0, masked_top) and [height - masked_bottom, height).
FrameDifference CompareFrames(const RgbImage& expected, const RgbImage& actual, int tolerance,
                              int masked_top, int masked_bottom);

struct SoundLevel {
  bool readable = false;
  uint32_t frames = 0;
  uint32_t sample_rate_hz = 0;
  double rms = 0;  // over every 16-bit sample, in sample units
  int peak = 0;
};

// A 16-bit PCM WAV file.
SoundLevel MeasureWav(const std::string& path);

}  // namespace dostest
