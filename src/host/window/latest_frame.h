// The hand-over of pictures from the show's thread to the window's: a single slot holding the
// newest snapshot. The window takes it when it can; frames it was too slow for are simply
// replaced, which is what a monitor slower than 70 Hz would show anyway.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "pc/machine.h"

namespace host::window {

class LatestFrame {
 public:
  LatestFrame();

  // The show's thread. Returns true if the slot was empty before (the reader has seen every
  // earlier frame), so the caller knows when to wake the reader.
  bool Put(const pc::Snapshot& snapshot);

  // The window's thread: swaps the newest snapshot into `out` if one came since the last take
  // (what `out` held becomes the slot's buffer for the next Put).
  bool Take(std::unique_ptr<pc::Snapshot>& out);

  // For event loops that cannot block on their own events: waits until a frame is waiting, Wake
  // is called, or `timeout` passes.
  void WaitForFrame(std::chrono::milliseconds timeout);
  void Wake();

 private:
  std::mutex mutex_;
  std::unique_ptr<pc::Snapshot> slot_;
  bool fresh_ = false;
  bool woken_ = false;
  std::condition_variable changed_;
};

}  // namespace host::window
