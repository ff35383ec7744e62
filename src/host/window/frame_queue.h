// The hand-over of pictures from the show's thread to the window's. The show may run a little
// ahead of the wall clock (in step with the sound device), so each snapshot comes with the wall
// time it is due; the window shows the newest one that is due. Frames the window was too slow for
// are dropped, which is what a monitor slower than 70 Hz would show anyway.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "pc/machine.h"

namespace host::window {

class FrameQueue {
 public:
  // Frames ahead of the wall clock at most: the show runs ahead by about a sound callback's
  // period (21 ms), a frame and a half. When full, the oldest waiting frame gives way.
  static constexpr size_t kCapacity = 4;

  FrameQueue();

  // The show's thread. Returns true if the window's thread was waiting with nothing queued, so
  // the caller knows to wake it.
  bool Put(const pc::Snapshot& snapshot, int64_t due_ns);

  // The window's thread: swaps the newest frame due by `now_ns` into `out` (what `out` held
  // becomes a free buffer), dropping older ones. False if none is due.
  bool TakeDue(int64_t now_ns, std::unique_ptr<pc::Snapshot>& out);
  // When the earliest waiting frame is due; nothing if none waits. Marks the reader as idle when
  // nothing waits, so that the next Put asks for a wake.
  std::optional<int64_t> NextDue();

  // For event loops that cannot block on their own events: waits until a frame is due, Wake is
  // called, or `timeout` passes.
  void WaitForFrame(std::chrono::milliseconds timeout);
  void Wake();

 private:
  struct Entry {
    std::unique_ptr<pc::Snapshot> snapshot;
    int64_t due_ns = 0;
  };
  std::mutex mutex_;
  std::array<Entry, kCapacity> entries_;  // a ring, oldest first from head_
  size_t head_ = 0, count_ = 0;
  bool reader_idle_ = true;
  bool woken_ = false;
  std::condition_variable changed_;
};

}  // namespace host::window
