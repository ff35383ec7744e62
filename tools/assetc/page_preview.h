// What the screen shows for each page: the picture placed in a black frame, the page's text laid
// over it as the program lays it, and only the rows the row sweep reveals. For looking at the
// assets while editing them.
#pragma once

#include <vector>

#include "formats/intro/asset_layout.h"
#include "formats/intro/png_files.h"

namespace assetc {

inline constexpr int kFrameWidth = 320;
inline constexpr int kFrameHeight = 200;
using Frame = std::vector<uint8_t>;  // 320 x 200 palette indices

// The picture alone on black, as after the fade-in.
Frame PictureFrame(const formats::intro::PictureBytes& picture);

// Page 1..3 over the picture: each line centred by the sum of its advances, line l with its top on
// row 12 l - 7; rows outside 5..194 show the picture frame, since the sweep never copies them.
Frame PageFrame(const formats::intro::PictureBytes& picture, const formats::intro::FontBytes& font,
                const formats::intro::GlyphAdvances& widths,
                const formats::intro::PageTextBytes& pages, int page);

// 8-bit RGB of a frame in the program's colours, each pixel `scale` x `scale`.
// `palette`: index 0 black, then the 6-bit colours of indices 1..34 widened as the display does.
std::vector<uint8_t> FrameToRgb(const Frame& frame, const std::vector<formats::intro::Rgb>& palette,
                                int scale);

}  // namespace assetc
