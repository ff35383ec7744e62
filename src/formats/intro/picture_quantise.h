// The band's colours reduced to the 32 the picture may use, at the VGA DAC's 6 bits a component,
// by libimagequant. Transparent pixels become index 0 (black, never faded).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "assets/intro_data.h"
#include "formats/intro/picture_input.h"
#include "problem/problem.h"

namespace formats::intro {

struct QuantisedPicture {
  std::array<uint8_t, IntroPictureBytes> pixels{};  // 0..32
  std::array<uint8_t, 96> colours{};                // 6-bit red, green, blue of indices 1..32
  int colours_used = 0;
};

// `band` is 320 x 105 RGBA; a pixel with alpha below 128 is transparent, the others are shown over
// black. The problem (without a file name) says where the library failed.
std::optional<problem::Problem> QuantisePicture(const RgbaImage& band, bool dither,
                                                QuantisedPicture& out);

}  // namespace formats::intro
