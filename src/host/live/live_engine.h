// The live engine: a source of sound (and pictures, or a view of what plays) that only ever
// waits for time to pass, paced by the sound device. Each callback runs the source (on a stack of
// its own, see Fiber) through the moments its samples cover, plus the converter's lead, converts
// that stretch of the chip's sound at a fixed ratio and hands it over; whatever the source shows
// is due at the callback's wall time plus its distance from the first sample handed over
// (WallTimeOf). There is nothing to drift apart and nothing to steer, and no thread of its own:
// the device's thread (or the timer standing in for a device) runs the source.
//
// Controls (keys, a break, a seek, a stop) are posted from any thread and reach the source between
// callbacks, at its wait; pause and volume are the engine's own and act on the next callback.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/live/chip_sound_converter.h"
#include "host/live/fiber.h"
#include "host/live/sound_device.h"
#include "pc/schedule.h"

namespace host::live {

class LiveEngine;

struct Control {
  enum class Kind { kKey, kBreak, kSeek, kStop };
  Kind kind = Kind::kKey;
  int value = 0;  // kKey: a set-1 scan code; kSeek: steps, negative back
};

// What the engine runs. Run goes on the engine's own stack and waits for time only through
// LiveEngine::WaitUntil; everything here is called on the device's thread, never two at once.
class LiveSource {
 public:
  virtual ~LiveSource() = default;
  // Runs the source to its end.
  virtual void Run(LiveEngine& engine) = 0;
  // Appends the chip's samples (at pc::kOplSampleRateHz, interleaved by the converter's channels)
  // from where the last call ended up to `time_ns`.
  virtual void RenderChip(pc::TimeNs time_ns, std::vector<int16_t>& out) = 0;
  // Where the source stands: once Run has returned, where its sound ends.
  virtual pc::TimeNs Now() const = 0;
  // A control, at the source's wait between two of its moments.
  virtual void OnControl(const Control& control) = 0;
};

// What the device's callbacks saw, for the debug report and the tests.
struct EngineCounters {
  uint64_t callbacks = 0;
  uint64_t underruns = 0;  // callbacks that found less sound than they asked for, mid-run
  // The longest from the source making a change to its sound being due at the device: the sound
  // of the last moment a callback ran to goes out with the next callback, the lead into its buffer.
  int64_t change_to_sound_max_ns = 0;
  uint64_t keys = 0;  // key arrivals measured (a burst of keys between callbacks is one)
  // From a key's arrival to the moment its effect's sound is due at the device: the wait for
  // the next callback plus where that moment lies in the callback's buffer.
  int64_t key_to_sound_max_ns = 0;
  int64_t key_to_sound_total_ns = 0;
};

class LiveEngine final : public SoundSource {
 public:
  // `wake` is called from the device's thread when the source has ended and its sound has gone
  // out. `wall_now` is the wall clock things are timed on (replaceable for tests).
  LiveEngine(LiveSource& source, double device_rate_hz,
             std::unique_ptr<ChipSoundConverter> converter, std::function<void()> wake,
             std::function<int64_t()> wall_now);
  ~LiveEngine() override;

  // The device's callback: runs the source on and fills `out` completely (`count` values, of the
  // converter's channels).
  void Fill(int16_t* out, size_t count) override;

  // From any thread.
  void Post(const Control& control);
  // Pause: the callbacks give silence and the source's time stands still (controls still reach
  // it); the sound already converted plays on after the pause.
  void SetPaused(bool paused) { paused_ = paused; }
  bool Paused() const { return paused_.load(); }
  // The gain on the sound handed over, 1 as rendered.
  void SetVolume(double volume) { volume_ = volume; }
  // Ends the run at the next callback, without waiting for the source's sound to play out.
  void Stop();
  // Set once Stop is called, for a source's long work to give up on (any thread may read it).
  const std::atomic<bool>& StopRequested() const { return stopping_; }
  bool Ended() const { return ended_.load(); }
  // Waits for the end; rethrows what the source let out.
  void Join();

  // From the source's Run: lets time pass up to `time_ns`.
  void WaitUntil(pc::TimeNs time_ns);
  // The same, except that controls which come while the source waits for a later callback cut
  // the wait short: returns the moment time got to, `time_ns` or, after such controls, the first
  // moment whose sound was not yet made (the source's sound is complete up to there), so that
  // they take effect there instead of at the source's next moment, up to the time between two
  // of its moments later.
  pc::TimeNs WaitForTimeOrControl(pc::TimeNs time_ns);
  // The wall time the source's moment `time_ns` is due at the device.
  int64_t WallTimeOf(pc::TimeNs time_ns) const { return time_ns + wall_offset_ns_; }
  int64_t WallNow() const { return wall_now_(); }

  // For RETRACE_DEBUG=1: how the source was paced, one line.
  std::string Report(bool audible) const;
  EngineCounters Counters() const { return counters_; }
  int64_t LeadNs() const { return converter_->LeadNs(); }
  // The moment the source may run to (for the tests; the device's thread only).
  pc::TimeNs RunToNs() const { return run_to_ns_; }

 private:
  pc::TimeNs TimeOfSample(uint64_t sample) const;
  void RunSource();
  // Returns whether there were any.
  bool DeliverControls();
  void NoteWallOffset(int64_t offset_ns);
  void MarkEnded();

  LiveSource& source_;
  double rate_hz_;
  std::unique_ptr<ChipSoundConverter> converter_;
  std::function<void()> wake_;
  std::function<int64_t()> wall_now_;
  Fiber fiber_;

  // The device's thread only.
  uint64_t asked_samples_ = 0;  // frames: everything the device has asked for while playing
  pc::TimeNs run_to_ns_ = 0;    // the source may run up to here
  pc::TimeNs rendered_to_ns_ = 0;
  pc::TimeNs next_move_ns_ = 0;     // the moment the suspended source waits to move to
  bool controls_cut_wait_ = false;  // it waits in WaitForTimeOrControl
  bool source_done_ = false;
  std::vector<int16_t> chip_samples_;
  // Wall time minus the source's time of the sound being handed over, smoothed: what the source
  // shows is due at its time plus this.
  int64_t wall_offset_ns_ = 0;
  bool wall_offset_known_ = false;
  int64_t last_callback_ns_ = 0;
  EngineCounters counters_;

  std::atomic<bool> paused_{false};
  std::atomic<double> volume_{1.0};
  std::atomic<bool> stopping_{false};
  std::atomic<int64_t> key_posted_ns_{0};  // the first key not yet seen by a callback
  std::mutex controls_mutex_;
  std::vector<Control> controls_;
  std::atomic<bool> controls_waiting_{false};

  mutable std::mutex end_mutex_;
  std::condition_variable end_changed_;
  std::atomic<bool> ended_{false};
  std::exception_ptr failure_;
};

}  // namespace host::live
