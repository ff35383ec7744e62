/*
 * A ring of preallocated snapshots that Put fills by copying and TakeDue empties by swapping
 * pointers, with a separate copy of the last accepted picture for spotting repeats.
 */
#include "host/web/frame_store.h"

#include <cstring>
#include <utility>

namespace host::web {

FrameStore::FrameStore()
    : last_put_(std::make_unique<pc::Snapshot>()), taken_(std::make_unique<pc::Snapshot>()) {
  for (auto& slot : ring_) slot = std::make_unique<pc::Snapshot>();
}

void FrameStore::Put(const pc::Snapshot& snapshot) {
  // Compared with last_put_, not the ring's newest slot, which TakeDue may already have swapped
  // away.
  if (have_last_ && pc::SamePicture(snapshot, *last_put_)) return;
  *last_put_ = snapshot;
  have_last_ = true;
  if (count_ == kCapacity) {
    head_ = (head_ + 1) % kCapacity;
    --count_;
  }
  *ring_[(head_ + count_) % kCapacity] = snapshot;
  ++count_;
}

const pc::Snapshot* FrameStore::TakeDue(pc::TimeNs until_ns) {
  size_t due = 0;
  while (due < count_ && ring_[(head_ + due) % kCapacity]->time_ns <= until_ns) ++due;
  if (due == 0) return nullptr;
  // The swap gives the ring the previously taken buffer, so no slot goes null. With head_ 6 and
  // due 3 the frame is in slot (6 + 3 - 1) % 8 = 0.
  std::swap(taken_, ring_[(head_ + due - 1) % kCapacity]);
  head_ = (head_ + due) % kCapacity;
  count_ -= due;
  return taken_.get();
}

void FrameStore::Clear() {
  head_ = count_ = 0;
  have_last_ = false;
}

void SnapshotToRgba(const pc::Snapshot& snapshot, uint8_t* rgba) {
  uint8_t colours[256][4];
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) {
      // Adding 31 rounds to nearest: 32 gives 8191 / 63 = 130, where plain division gives 129.
      colours[i][c] = static_cast<uint8_t>((snapshot.palette[i][c] * 255 + 31) / 63);
    }
    colours[i][3] = 255;
  }
  for (size_t p = 0; p < sizeof snapshot.pixels; ++p) {
    std::memcpy(rgba + 4 * p, colours[snapshot.pixels[p]], 4);
  }
}

}  // namespace host::web
