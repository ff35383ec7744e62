// A user's picture, from any PNG to the 320 x 105 band the intro shows: decoded with a bound on its
// size (a small file may claim a huge image), placed into the band, ready for the quantiser.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "problem/problem.h"

namespace formats::intro {

// The largest picture decoded: 16 M pixels (64 MiB as RGBA) and 16,384 on a side.
inline constexpr uint32_t kMaxPicturePixels = 16u << 20;
inline constexpr uint32_t kMaxPictureSide = 16384;
inline constexpr size_t kMaxPictureFileBytes = 64u << 20;

inline constexpr int kBandWidth = 320;
inline constexpr int kBandHeight = 105;

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // row-major, 4 bytes a pixel, not premultiplied
};

struct PngFacts {
  int width = 0;
  int height = 0;
  bool indexed = false;
  bool animated = false;  // an APNG: its still image (most often its first frame) is what is read
};

// The header's facts, or the problem ("not a PNG file", ...) without the file name.
std::optional<problem::Problem> ReadPngFacts(std::span<const uint8_t> file, PngFacts& facts);

// Decodes any PNG (indexed, grey, RGB, with or without alpha, any bit depth) to 8-bit RGBA.
// Refuses, before decoding, an image larger than the bounds above.
std::optional<problem::Problem> DecodePng(std::span<const uint8_t> file, RgbaImage& image);

enum class Fit { kFit, kCrop };  // the whole picture inside the band, or the band all covered
// Where the picture sits in the band on the axis it does not fill: 0 start, 50 centre, 100 end.
struct Placement {
  Fit fit = Fit::kCrop;  // a photo fills the band (a 3:2 one fitted would be 158 x 105)
  int horizontal_percent = 50;
  int vertical_percent = 50;
};

struct PlacedPicture {
  RgbaImage band;  // 320 x 105
  int scaled_width = 0;
  int scaled_height = 0;
  bool scaled = false;
};

// Scales the image (area average) to fit inside or to cover the band, keeping its aspect ratio,
// and places it; what the picture does not cover is transparent.
PlacedPicture PlaceInBand(const RgbaImage& image, const Placement& placement);

}  // namespace formats::intro
