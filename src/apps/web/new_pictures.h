// The frames worth sending to the page: the show makes 70 a second, but the picture changes in
// only about half of them, and each one sent is 256 KB of RGBA handed across threads.
#pragma once

#include <cstdint>
#include <memory>

#include "pc/machine.h"

namespace apps::web {

class NewPictures {
 public:
  NewPictures();

  // True when `snapshot` shows something other than the last frame passed here (the first one
  // after construction or Forget always does).
  bool IsNew(const pc::Snapshot& snapshot);
  // The next frame counts as new whatever it shows (the page may have cleared its canvas).
  void Forget();

 private:
  std::unique_ptr<pc::Snapshot> last_;
  bool have_last_ = false;
};

// 320 x 200 RGBA bytes (alpha 255) through the snapshot's colours, widened as v * 255 / 63.
void SnapshotToRgba(const pc::Snapshot& snapshot, uint8_t* rgba);

}  // namespace apps::web
