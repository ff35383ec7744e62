// A frame snapshot as 8-bit RGB pixels (PNG files of it: png_file.h).
#pragma once

#include <cstdint>
#include <vector>

#include "pc/machine.h"

namespace host::image {

// 6-bit DAC value to 8 bits: v * 255 / 63, rounded.
inline uint8_t WidenDac(uint8_t v) {
  return static_cast<uint8_t>((v * 255 + 31) / 63);
}

// 320 x 200 x 3 bytes, row-major.
std::vector<uint8_t> SnapshotToRgb(const pc::Snapshot& snapshot);

}  // namespace host::image
