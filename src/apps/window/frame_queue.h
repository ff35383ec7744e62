// The hand-over of pictures from the show (on the sound device's thread, or its own) to the
// window's thread. The show runs a little ahead of the wall clock (a sound callback's stretch and
// the converter's lead), so each snapshot comes with the wall time it is due; the window shows the
// newest one that is due. Frames the window was too slow for are dropped, which is what a monitor
// slower than 70 Hz would show anyway.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "pc/machine.h"

namespace apps::window {

class FrameQueue {
 public:
  // Frames ahead of the wall clock at most: the show runs ahead by up to a sound callback's
  // period and the converter's lead (29 ms), two frames. When full, the oldest waiting frame gives
  // way.
  static constexpr size_t kCapacity = 4;
  static constexpr int64_t kNever = INT64_MAX;

  FrameQueue();
  ~FrameQueue();
  FrameQueue(const FrameQueue&) = delete;
  FrameQueue& operator=(const FrameQueue&) = delete;

  // The show's thread. A frame due before the window planned to look again (see NextLook) brings
  // a WaitUntil's end forward to its time; returns true if the window's thread must be woken for
  // it besides: it waits for a wake (NextLook gave nothing).
  // A frame that shows exactly what the one before it did is not queued (the colour ring of the
  // page holds, for one, moves every other frame): the window would only wake to draw nothing.
  // If it is the frame the window planned to look for, the look moves on to the frame after,
  // without waking the window.
  bool Put(const pc::Snapshot& snapshot, int64_t due_ns);

  // When the window's thread looks for a frame due at a given time: the time itself unless set
  // (the display's refresh for it, less the time to draw). Set before any Put.
  void SetLookTimes(std::function<int64_t(int64_t due_ns)> look_for);

  // The frame due by `t_ns` as the frames put so far pace it (the show's frame on the screen at a
  // refresh at `t_ns`, whether it changed the picture or not): its retrace and due time, and the
  // time between frames (0 before two frames were put).
  struct FrameTime {
    uint64_t retrace = 0;
    int64_t due_ns = 0;
    int64_t period_ns = 0;
  };
  FrameTime FrameDueBy(int64_t t_ns);

  // The window's thread: swaps the newest frame due by `now_ns` into `out` (what `out` held
  // becomes a free buffer), dropping older ones. False if none is due.
  bool TakeDue(int64_t now_ns, std::unique_ptr<pc::Snapshot>& out);
  // The same for the newest frame up to retrace `retrace` (the one the display's cadence chose).
  bool TakeUpTo(uint64_t retrace, std::unique_ptr<pc::Snapshot>& out);
  // When the window's thread should look again: when the earliest waiting frame is due, or, with
  // none waiting, when the next frame is expected (the frames come at a steady rate, and the show
  // makes them ahead of time); nothing if it should wait for a wake. Frames due by then wake no
  // one: each wake-up of a thread costs tens of microseconds.
  std::optional<int64_t> NextLook(int64_t now_ns);

  // The window's thread: waits until `until_ns` (wall clock), moved earlier by a Put of a frame due
  // before it, or later by a Put that shows nothing new (see Put), or until Wake. The wait is on a
  // timer the show's thread can move without waking this one.
  void WaitUntil(int64_t until_ns);
  void Wake();
  // A wake the window's thread saw by other means (its event queue): the next wait must not end
  // at once for it.
  void ForgetWake();

 private:
  struct Entry {
    std::unique_ptr<pc::Snapshot> snapshot;
    int64_t due_ns = 0;
  };
  bool TakeFirstLocked(size_t count, std::unique_ptr<pc::Snapshot>& out);
  std::mutex mutex_;
  std::array<Entry, kCapacity> entries_;  // a ring, oldest first from head_
  size_t head_ = 0, count_ = 0;
  std::unique_ptr<pc::Snapshot> last_put_;  // the picture of the newest frame put
  int64_t last_due_ns_ = 0;                 // of the newest frame put
  int64_t frame_period_ns_ = 0;             // between the last two frames put
  uint64_t last_retrace_ = 0;               // of the newest frame put
  int64_t reader_looks_at_ns_;              // kNever: the reader waits for a wake
  std::function<int64_t(int64_t)> look_for_;
  int timer_fd_ = -1;  // fires at reader_looks_at_ns_ while the reader waits
  int wake_fd_ = -1;   // counts the wakes not yet taken by a wait
  void ArmTimerLocked();
  int64_t LookFor(int64_t due_ns) const { return look_for_ ? look_for_(due_ns) : due_ns; }
};

}  // namespace apps::window
