/*
 * Turns a paletted 320 x 200 frame into RGB bytes, widening the 256 palette entries once and then
 * copying three bytes per pixel.
 */
#include "host/image/frame_image.h"

#include <cstring>

namespace host::image {

std::vector<uint8_t> SnapshotToRgb(const pc::Snapshot& snapshot) {
  std::vector<uint8_t> rgb(64000 * 3);
  uint8_t colours[256][3];
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) colours[i][c] = WidenDac(snapshot.palette[i][c]);
  }
  for (int i = 0; i < 64000; ++i) std::memcpy(&rgb[3 * i], colours[snapshot.pixels[i]], 3);
  return rgb;
}

}  // namespace host::image
