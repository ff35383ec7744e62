#include "host/window/frame_queue.h"

#include "host/window/real_time_pacer.h"

namespace host::window {

FrameQueue::FrameQueue() {
  for (Entry& e : entries_) e.snapshot = std::make_unique<pc::Snapshot>();
}

bool FrameQueue::Put(const pc::Snapshot& snapshot, int64_t due_ns) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (count_ == kCapacity) {
    head_ = (head_ + 1) % kCapacity;
    --count_;
  }
  Entry& e = entries_[(head_ + count_) % kCapacity];
  *e.snapshot = snapshot;
  e.due_ns = due_ns;
  ++count_;
  changed_.notify_one();
  const bool wake = reader_idle_;
  reader_idle_ = false;
  return wake;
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

std::optional<int64_t> FrameQueue::NextDue() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (count_ == 0) {
    reader_idle_ = true;
    return std::nullopt;
  }
  return entries_[head_].due_ns;
}

void FrameQueue::WaitForFrame(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  const int64_t give_up_ns = WallNowNs() + std::chrono::nanoseconds(timeout).count();
  while (!woken_) {
    int64_t until_ns = give_up_ns;
    if (count_ > 0 && entries_[head_].due_ns < until_ns) until_ns = entries_[head_].due_ns;
    reader_idle_ = count_ == 0;
    if (WallNowNs() >= until_ns) break;
    // A Put wakes this to look again: its frame may be due sooner.
    changed_.wait_until(lock,
                        std::chrono::steady_clock::time_point(std::chrono::nanoseconds(until_ns)));
  }
  woken_ = false;
}

void FrameQueue::Wake() {
  std::lock_guard<std::mutex> lock(mutex_);
  woken_ = true;
  changed_.notify_one();
}

}  // namespace host::window
