#include "apps/window/frame_queue.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "host/live/wall_clock.h"

namespace apps::window {

FrameQueue::FrameQueue() : reader_looks_at_ns_(kNever) {
  for (Entry& e : entries_) e.snapshot = std::make_unique<pc::Snapshot>();
  // CLOCK_MONOTONIC is the steady clock WallNowNs reads.
  timer_fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (timer_fd_ < 0 || wake_fd_ < 0) std::abort();  // out of descriptors at start-up
}

FrameQueue::~FrameQueue() {
  close(timer_fd_);
  close(wake_fd_);
}

void FrameQueue::ArmTimerLocked() {
  // An absolute time; 0 would disarm the timer, and a look planned for "never" waits for a wake.
  itimerspec when{};
  if (reader_looks_at_ns_ != kNever) {
    const int64_t at_ns = reader_looks_at_ns_ > 0 ? reader_looks_at_ns_ : 1;
    when.it_value.tv_sec = static_cast<time_t>(at_ns / 1'000'000'000);
    when.it_value.tv_nsec = static_cast<long>(at_ns % 1'000'000'000);
  }
  timerfd_settime(timer_fd_, TFD_TIMER_ABSTIME, &when, nullptr);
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
  if (last_due_ns_ != 0 && snapshot.retrace > last_retrace_) {
    // Smoothed: the display's cadence advances by it (FrameDueBy), and a due time may still
    // wobble by a little.
    const int64_t period =
        (due_ns - last_due_ns_) / static_cast<int64_t>(snapshot.retrace - last_retrace_);
    frame_period_ns_ += frame_period_ns_ == 0 ? period : (period - frame_period_ns_) / 64;
  }
  last_due_ns_ = due_ns;
  last_retrace_ = snapshot.retrace;
  if (same) {
    // The frame the reader planned to look for (its guess, within half a frame: the frames' wall
    // times follow the sound device's clock) brings nothing: it looks for the next one instead.
    if (count_ == 0 && reader_looks_at_ns_ != kNever && frame_period_ns_ > 0 &&
        std::llabs(reader_looks_at_ns_ - LookFor(due_ns)) < frame_period_ns_ / 2) {
      reader_looks_at_ns_ = LookFor(due_ns + frame_period_ns_);
      ArmTimerLocked();
    }
    return false;
  }

  if (count_ == kCapacity) {
    head_ = (head_ + 1) % kCapacity;
    --count_;
  }
  Entry& e = entries_[(head_ + count_) % kCapacity];
  *e.snapshot = snapshot;
  e.due_ns = due_ns;
  ++count_;
  const int64_t look = LookFor(due_ns);
  if (look >= reader_looks_at_ns_) return false;
  // A reader in WaitUntil only moves its look forward to this frame's time; one that waits for a
  // wake (on the window's events, say) needs one. Waking a waiting reader as well would only end
  // its wait before the frame is due, for a turn of its loop that finds nothing.
  const bool waits_for_wake = reader_looks_at_ns_ == kNever;
  reader_looks_at_ns_ = look;
  ArmTimerLocked();
  return waits_for_wake;
}

bool FrameQueue::TakeDue(int64_t now_ns, std::unique_ptr<pc::Snapshot>& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t due = 0;
  while (due < count_ && entries_[(head_ + due) % kCapacity].due_ns <= now_ns) ++due;
  return TakeFirstLocked(due, out);
}

bool FrameQueue::TakeUpTo(uint64_t retrace, std::unique_ptr<pc::Snapshot>& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t due = 0;
  while (due < count_ && entries_[(head_ + due) % kCapacity].snapshot->retrace <= retrace) ++due;
  return TakeFirstLocked(due, out);
}

bool FrameQueue::TakeFirstLocked(size_t due, std::unique_ptr<pc::Snapshot>& out) {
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
    reader_looks_at_ns_ = LookFor(entries_[head_].due_ns);
  } else if (frame_period_ns_ > 0 && LookFor(last_due_ns_ + frame_period_ns_) > now_ns) {
    reader_looks_at_ns_ = LookFor(last_due_ns_ + frame_period_ns_);
  } else {
    // The expected frame did not come (the show stalled, or changed its pace): wait to be woken.
    reader_looks_at_ns_ = kNever;
    return std::nullopt;
  }
  return reader_looks_at_ns_;
}

void FrameQueue::SetLookTimes(std::function<int64_t(int64_t)> look_for) {
  std::lock_guard<std::mutex> lock(mutex_);
  look_for_ = std::move(look_for);
}

FrameQueue::FrameTime FrameQueue::FrameDueBy(int64_t t_ns) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (last_retrace_ == 0 || frame_period_ns_ <= 0) return {last_retrace_, last_due_ns_, 0};
  const auto last = static_cast<int64_t>(last_retrace_);
  const int64_t behind = last_due_ns_ - t_ns;
  const int64_t frames = behind > 0 ? -((behind + frame_period_ns_ - 1) / frame_period_ns_)
                                    : -behind / frame_period_ns_;
  const int64_t n = std::max<int64_t>(1, last + frames);
  return {static_cast<uint64_t>(n), last_due_ns_ + (n - last) * frame_period_ns_, frame_period_ns_};
}

void FrameQueue::WaitUntil(int64_t until_ns) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A look planned for later than this wait's end, or one already past (a wait or look before
    // this one left it), gives way to this wait's end; a Put may move it while waiting.
    if (until_ns < reader_looks_at_ns_ || reader_looks_at_ns_ <= host::live::WallNowNs()) {
      reader_looks_at_ns_ = until_ns;
    }
    ArmTimerLocked();
  }
  for (;;) {
    pollfd fds[2] = {{timer_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    poll(fds, 2, -1);
    uint64_t count = 0;
    if (fds[0].revents & POLLIN) (void)!read(timer_fd_, &count, sizeof count);
    // A wake, even one given before this wait began, ends it; reading takes it.
    if ((fds[1].revents & POLLIN) && read(wake_fd_, &count, sizeof count) > 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // The timer may have fired for a look since moved on.
    if (host::live::WallNowNs() >= reader_looks_at_ns_) return;
  }
}

void FrameQueue::Wake() {
  const uint64_t one = 1;
  (void)!write(wake_fd_, &one, sizeof one);
}

void FrameQueue::ForgetWake() {
  uint64_t count = 0;
  (void)!read(wake_fd_, &count, sizeof count);
}

}  // namespace apps::window
