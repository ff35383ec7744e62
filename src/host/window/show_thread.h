// The show without a sound device: the program on its own thread, paced by the wall clock. The
// thread sleeps until each moment is due; moments close together run without a sleep between
// them (see kMinSleepNs). Frames go to the window with the wall time they are due.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "host/window/frame_queue.h"
#include "host/window/real_time_pacer.h"
#include "host/window/show.h"
#include "pc/machine.h"

namespace host::window {

class ShowThread : public Show {
 public:
  // `frames` may be null (nothing shows the pictures). `wake` is called from the show's thread
  // when a frame arrives for a window with nothing queued, and once more when the program ended.
  ShowThread(void (*program)(), FrameQueue* frames, std::function<void()> wake);
  ~ShowThread() override;  // joins
  ShowThread(const ShowThread&) = delete;
  ShowThread& operator=(const ShowThread&) = delete;

  void Start();
  void PostKey(uint8_t scan_code) override { machine_.PostKey(scan_code); }
  void PostBreak() override { machine_.PostBreak(); }
  bool Ended() const override { return ended_.load(); }
  pc::RunResult Join() override;
  std::string Report() const override;

 private:
  void WaitFor(pc::TimeNs target_ns);

  void (*program_)();
  FrameQueue* frames_;
  std::function<void()> wake_;
  pc::Machine machine_;
  PacerState pacer_;
  uint64_t moves_ = 0, sleeps_ = 0;
  pc::RunResult result_;
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

}  // namespace host::window
