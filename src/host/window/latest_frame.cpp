/*
 * Passes snapshots between threads through one mutex-guarded slot: Put overwrites it, Take swaps
 * it out, and fresh_ marks a picture not yet taken.
 */
#include "host/window/latest_frame.h"

namespace host::window {

LatestFrame::LatestFrame() : slot_(std::make_unique<pc::Snapshot>()) {}

bool LatestFrame::Put(const pc::Snapshot& snapshot) {
  std::lock_guard<std::mutex> lock(mutex_);
  *slot_ = snapshot;
  const bool was_empty = !fresh_;
  fresh_ = true;
  changed_.notify_one();
  return was_empty;
}

bool LatestFrame::Take(std::unique_ptr<pc::Snapshot>& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!fresh_) return false;
  // The swap must not leave slot_ null, since Put copies into it unchecked.
  if (!out) out = std::make_unique<pc::Snapshot>();
  out.swap(slot_);
  fresh_ = false;
  return true;
}

void LatestFrame::WaitForFrame(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, timeout, [this] { return fresh_ || woken_; });
  // A Wake given before the wait still ends it, but only once; fresh_ is left for Take to clear.
  woken_ = false;
}

void LatestFrame::Wake() {
  std::lock_guard<std::mutex> lock(mutex_);
  woken_ = true;
  changed_.notify_one();
}

}  // namespace host::window
