// The program on its own thread, on the real-time clock. With a sound device it runs in step with
// the device's callbacks: after each one, through every moment due before the next (the sound of
// that stretch rendered in one piece), then it waits for the next callback (see NextPaceStep).
// Without one it sleeps until the wall clock reaches each moment, moments close together run
// without a sleep between them (see kMinSleepNs). Frames go to the window with the wall time they
// are due.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "host/window/audio_path.h"
#include "host/window/frame_queue.h"
#include "host/window/real_time_pacer.h"
#include "pc/machine.h"

namespace host::window {

class ShowThread {
 public:
  // `audio` may be null (no sound device), `frames` too (nothing shows the pictures). `wake` is
  // called from the show's thread when a frame arrives for a window with nothing queued, and once
  // more when the program has ended.
  ShowThread(void (*program)(), AudioPath* audio, FrameQueue* frames, std::function<void()> wake);
  ~ShowThread();  // joins
  ShowThread(const ShowThread&) = delete;
  ShowThread& operator=(const ShowThread&) = delete;

  void Start();
  // From any thread.
  void PostKey(uint8_t scan_code) { machine_.PostKey(scan_code); }
  void PostBreak() { machine_.PostBreak(); }

  // True once the program has ended (the wake that follows may still be on its way).
  bool Ended() const { return ended_.load(); }
  // Waits for the end of the program and returns how it ended.
  pc::RunResult Join();
  const PacerState& Pacer() const { return pacer_; }
  // Moves of the virtual clock, and how many of them the thread waited before (for the device's
  // callback or the wall clock).
  uint64_t Moves() const { return moves_; }
  uint64_t Sleeps() const { return sleeps_; }

 private:
  void WaitFor(pc::TimeNs target_ns);
  void RenderSoundTo(pc::TimeNs time_ns);

  void (*program_)();
  AudioPath* audio_;
  FrameQueue* frames_;
  std::function<void()> wake_;
  pc::Machine machine_;
  PacerState pacer_;
  std::vector<int16_t> samples_;
  pc::TimeNs rendered_to_ns_ = 0;  // the chip's sound is rendered up to here
  uint64_t moves_ = 0, sleeps_ = 0;
  pc::RunResult result_;
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

}  // namespace host::window
