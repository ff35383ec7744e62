// The pictures the show has made but the page has not shown yet. The show runs a little ahead of
// what is heard, so each frame waits until the sound reaches its moment; only frames that change
// the picture are kept, so the page draws only when there is something new.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "pc/machine.h"

namespace host::web {

class FrameStore {
 public:
  // More than the show's lead over the sound (about 50 ms, 4 frames) ever needs; when full the
  // oldest waiting frame gives way.
  static constexpr size_t kCapacity = 8;

  FrameStore();

  // Keeps `snapshot` unless it shows exactly what the frame kept before it does.
  void Put(const pc::Snapshot& snapshot);
  // The newest kept frame scanned out by `until_ns`, dropping it and every older one; nullptr
  // when none is due. The pointer stays valid until the next Put or Clear.
  const pc::Snapshot* TakeDue(pc::TimeNs until_ns);
  // Forgets every frame, and what the last one showed: the next Put is kept.
  void Clear();

 private:
  std::array<std::unique_ptr<pc::Snapshot>, kCapacity> ring_;  // oldest first from head_
  size_t head_ = 0, count_ = 0;
  std::unique_ptr<pc::Snapshot> last_put_, taken_;
  bool have_last_ = false;
};

// 320 x 200 RGBA bytes (alpha 255) through the snapshot's colours, widened as v * 255 / 63.
void SnapshotToRgba(const pc::Snapshot& snapshot, uint8_t* rgba);

}  // namespace host::web
