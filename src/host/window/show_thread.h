// The program on its own thread, on the real-time clock: each move of the virtual clock first
// renders the chip's sound up to the new moment, then sleeps until the wall clock gets there.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "host/window/audio_path.h"
#include "host/window/latest_frame.h"
#include "host/window/real_time_pacer.h"
#include "pc/machine.h"

namespace host::window {

class ShowThread {
 public:
  // `audio` may be null (no sound device). `wake` is called from the show's thread when a frame
  // arrives in an empty slot and once more when the program has ended.
  ShowThread(void (*program)(), AudioPath* audio, LatestFrame& frames, std::function<void()> wake);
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

 private:
  void WaitFor(pc::TimeNs target_ns);

  void (*program_)();
  AudioPath* audio_;
  LatestFrame& frames_;
  std::function<void()> wake_;
  pc::Machine machine_;
  PacerState pacer_;
  std::vector<int16_t> samples_;
  pc::RunResult result_;
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

}  // namespace host::window
