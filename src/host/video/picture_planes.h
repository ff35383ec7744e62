// A video picture in memory as the encoder takes it: its pixel layout and up to three planes.
#pragma once

#include <bitset>
#include <cstdint>

namespace host::video {

enum class PixelLayout {
  kYuv420,  // Y, then U and V at half width and height (BT.709, limited range)
  kBgrx,    // one plane, 4 bytes a pixel: blue, green, red, unused
  kRgb,     // one plane, 3 bytes a pixel
};

struct PicturePlanes {
  uint8_t* data[3] = {};
  int stride[3] = {};  // bytes from one row to the next
};

// The 200 rows of a 320 x 200 frame, e.g. those that changed.
using SourceRows = std::bitset<200>;

}  // namespace host::video
