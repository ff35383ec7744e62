/*
 * Drops repeated frames by comparing each snapshot with a kept copy, and expands palette indices
 * to RGBA.
 */
#include "apps/web/new_pictures.h"

#include <cstring>

namespace apps::web {

NewPictures::NewPictures() : last_(std::make_unique<pc::Snapshot>()) {}

bool NewPictures::IsNew(const pc::Snapshot& snapshot) {
  // The flag goes first: until it is set, last_ holds no frame worth comparing.
  if (have_last_ && pc::SamePicture(snapshot, *last_)) return false;
  *last_ = snapshot;
  have_last_ = true;
  return true;
}

void NewPictures::Forget() {
  have_last_ = false;
}

void SnapshotToRgba(const pc::Snapshot& snapshot, uint8_t* rgba) {
  uint8_t colours[256][4];
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) {
      // Adding 31 rounds to nearest: 32 gives 8191 / 63 = 130, where plain truncation gives 129.
      colours[i][c] = static_cast<uint8_t>((snapshot.palette[i][c] * 255 + 31) / 63);
    }
    colours[i][3] = 255;
  }
  for (size_t p = 0; p < sizeof snapshot.pixels; ++p) {
    std::memcpy(rgba + 4 * p, colours[snapshot.pixels[p]], 4);
  }
}

}  // namespace apps::web
