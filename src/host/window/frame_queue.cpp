#include "host/window/frame_queue.h"

#include <chrono>

#include "host/window/real_time_pacer.h"

namespace host::window {

FrameQueue::FrameQueue() : reader_looks_at_ns_(kNever) {
  for (Entry& e : entries_) e.snapshot = std::make_unique<pc::Snapshot>();
}

bool FrameQueue::Put(const pc::Snapshot& snapshot, int64_t due_ns) {
  // Only this thread touches the last picture put, so it is compared without the lock.
  const bool same = last_put_ && pc::SamePicture(*last_put_, snapshot);
  if (!same) {
    if (!last_put_) last_put_ = std::make_unique<pc::Snapshot>();
    *last_put_ = snapshot;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // The frames keep their pace for NextLook's guess either way.
  if (last_due_ns_ != 0) frame_period_ns_ = due_ns - last_due_ns_;
  last_due_ns_ = due_ns;
  if (same) return false;

  if (count_ == kCapacity) {
    head_ = (head_ + 1) % kCapacity;
    --count_;
  }
  Entry& e = entries_[(head_ + count_) % kCapacity];
  *e.snapshot = snapshot;
  e.due_ns = due_ns;
  ++count_;
  if (due_ns >= reader_looks_at_ns_) return false;
  // A reader in WaitUntil only moves its look forward to this frame's time; one that waits for a
  // wake (on the window's events, say) needs one. Waking a waiting reader as well would only end
  // its wait before the frame is due, for a turn of its loop that finds nothing.
  const bool waits_for_wake = reader_looks_at_ns_ == kNever;
  reader_looks_at_ns_ = due_ns;
  changed_.notify_one();
  return waits_for_wake;
}

bool FrameQueue::TakeDue(int64_t now_ns, std::unique_ptr<pc::Snapshot>& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t due = 0;
  while (due < count_ && entries_[(head_ + due) % kCapacity].due_ns <= now_ns) ++due;
  if (due == 0) return false;
  Entry& newest = entries_[(head_ + due - 1) % kCapacity];
  if (!out) out = std::make_unique<pc::Snapshot>();
  out.swap(newest.snapshot);
  // The frames before it are dropped; their buffers stay with their entries.
  head_ = (head_ + due) % kCapacity;
  count_ -= due;
  return true;
}

std::optional<int64_t> FrameQueue::NextLook(int64_t now_ns) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (count_ > 0) {
    reader_looks_at_ns_ = entries_[head_].due_ns;
  } else if (frame_period_ns_ > 0 && last_due_ns_ + frame_period_ns_ > now_ns) {
    reader_looks_at_ns_ = last_due_ns_ + frame_period_ns_;
  } else {
    // The expected frame did not come (the show stalled, or changed its pace): wait to be woken.
    reader_looks_at_ns_ = kNever;
    return std::nullopt;
  }
  return reader_looks_at_ns_;
}

void FrameQueue::WaitUntil(int64_t until_ns) {
  std::unique_lock<std::mutex> lock(mutex_);
  // A look planned for later than this wait's end, or one already past (a wait or look before
  // this one left it), gives way to this wait's end; a Put may bring it forward while waiting.
  if (until_ns < reader_looks_at_ns_ || reader_looks_at_ns_ <= WallNowNs()) {
    reader_looks_at_ns_ = until_ns;
  }
  while (!woken_) {
    // A Put of an earlier frame moves the look forward and wakes this.
    const int64_t look_ns = reader_looks_at_ns_;
    if (WallNowNs() >= look_ns) break;
    changed_.wait_until(lock,
                        std::chrono::steady_clock::time_point(std::chrono::nanoseconds(look_ns)));
  }
  woken_ = false;
}

void FrameQueue::Wake() {
  std::lock_guard<std::mutex> lock(mutex_);
  woken_ = true;
  changed_.notify_one();
}

}  // namespace host::window
