// The show paced by the sound device: its virtual time advances by exactly the sound the device
// asks for. Each callback runs the program (on a stack of its own, see Fiber) through the moments
// its samples cover, plus the converter's lead, converts that stretch of the chip's sound at a
// fixed ratio and hands it over; frames go to the window with the wall time they are due: the
// callback's time plus their distance from the first sample it handed over. There is nothing to
// drift apart and nothing to steer, and no thread of its own: the device's thread runs the show.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "host/window/chip_sound_converter.h"
#include "host/window/fiber.h"
#include "host/window/frame_queue.h"
#include "host/window/show.h"
#include "host/window/sound_device.h"
#include "pc/machine.h"

namespace host::window {

// What the device's callbacks saw, for the debug report and the tests.
struct DeviceClockCounters {
  uint64_t callbacks = 0;
  uint64_t underruns = 0;  // callbacks that found less sound than they asked for, mid-show
  // The longest from the show making a change to its sound being due at the device: the sound of
  // the last moment a callback ran to goes out with the next callback, the lead into its buffer.
  int64_t change_to_sound_max_ns = 0;
  uint64_t keys = 0;  // key arrivals measured (a burst of keys between callbacks is one)
  // From a key's arrival to the moment its effect's sound is due at the device: the wait for
  // the next callback plus where that moment lies in the callback's buffer.
  int64_t key_to_sound_max_ns = 0;
  int64_t key_to_sound_total_ns = 0;
};

class DeviceClockedShow : public Show, public SoundSource {
 public:
  // `frames` may be null (nothing shows the pictures); `wake` is called from the device's thread
  // when a frame arrives for a window that waits for one, and when the show has ended.
  // `wall_now` is the wall clock frames are timed on (replaceable for tests).
  DeviceClockedShow(void (*program)(), double device_rate_hz,
                    std::unique_ptr<ChipSoundConverter> converter, FrameQueue* frames,
                    std::function<void()> wake, std::function<int64_t()> wall_now,
                    opl2::Profile chip_profile = opl2::Profile::kYm3812);
  ~DeviceClockedShow() override;

  // The device's callback: runs the show on and fills `out` completely.
  void Fill(int16_t* out, size_t count) override;

  void PostKey(uint8_t scan_code) override;
  void PostBreak() override { machine_.PostBreak(); }
  bool Ended() const override { return ended_.load(); }
  pc::RunResult Join() override;
  std::string Report() const override;

  DeviceClockCounters Counters() const;
  // The wall time the show's moment `time_ns` is due at, as frames are timed.
  int64_t WallTimeOf(pc::TimeNs time_ns) const { return time_ns + wall_offset_ns_; }
  int64_t LeadNs() const { return converter_->LeadNs(); }
  // The moment the show has been run to (for the tests; the device's thread only).
  pc::TimeNs RunToNs() const { return run_to_ns_; }
  pc::Machine& Machine() { return machine_; }

 private:
  pc::TimeNs TimeOfSample(uint64_t sample) const;
  void RunShow();
  void NoteWallOffset(int64_t offset_ns);

  void (*program_)();
  double rate_hz_;
  std::unique_ptr<ChipSoundConverter> converter_;
  FrameQueue* frames_;
  std::function<void()> wake_;
  std::function<int64_t()> wall_now_;
  pc::Machine machine_;
  Fiber fiber_;

  // The device's thread only.
  uint64_t asked_samples_ = 0;  // everything the device has asked for, this callback's included
  pc::TimeNs run_to_ns_ = 0;    // the show may run up to here
  pc::TimeNs rendered_to_ns_ = 0;
  pc::TimeNs next_move_ns_ = 0;  // the moment the suspended show waits to move to
  bool program_done_ = false;
  std::vector<int16_t> chip_samples_;
  // Wall time minus virtual time of the sound being handed over, smoothed: frames are due at
  // their virtual time plus this.
  int64_t wall_offset_ns_ = 0;
  bool wall_offset_known_ = false;
  int64_t last_callback_ns_ = 0;
  DeviceClockCounters counters_;

  std::atomic<int64_t> key_posted_ns_{0};  // the first key not yet seen by a callback
  mutable std::mutex end_mutex_;
  std::condition_variable end_changed_;
  std::atomic<bool> ended_{false};
  pc::RunResult result_;
  std::exception_ptr failure_;
};

}  // namespace host::window
