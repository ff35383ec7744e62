// Reading and writing the PNG files of the asset pipeline with libpng.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "problem/problem.h"

namespace formats::intro {

struct Rgb {
  uint8_t red, green, blue;
};

// An 8-bit-per-pixel image: palette indices for an indexed PNG.
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // row-major, one index per pixel
  std::vector<Rgb> palette;     // the PLTE chunk
};

// Reads an indexed (colour type 3) PNG of any bit depth, unpacked to one byte per pixel, or says
// (naming `path`) why the file cannot be read, is not a PNG or is not indexed.
std::optional<problem::Problem> ReadIndexedPng(const std::string& path, IndexedImage& image);

// Write an 8-bit indexed PNG, or an RGB one; the problem names `path`.
std::optional<problem::Problem> WriteIndexedPng(const std::string& path, const IndexedImage& image);
std::optional<problem::Problem> WriteRgbPng(const std::string& path, int width, int height,
                                            const std::vector<uint8_t>& rgb);

// A 6-bit DAC component (0..63) widened to 8 bits the way the display shows it: v * 255 / 63,
// rounded.
inline uint8_t WidenDac(uint8_t v) {
  return static_cast<uint8_t>((v * 255 + 31) / 63);
}

}  // namespace formats::intro
