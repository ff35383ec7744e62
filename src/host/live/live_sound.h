// The sound output of a live program, its converter from the chip's rate and the engine on them,
// opened, started and ended in one place for retrace and retrace-play: each program's own part is
// only its front end (the window's events and frames, the terminal's keys and screen).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/live/chip_sound_converter.h"
#include "host/live/live_engine.h"
#include "host/live/sound_device.h"
#include "pc/schedule.h"

namespace host::live {

class LiveSound {
 public:
  // The device if one opens and its rate converts, else the timer, which asks for the sound at a
  // device's pace and throws it away: the show keeps the same time either way. False with `error`
  // when not even the timer's rate converts; without a device `error` says why (and Audible() is
  // false). `channels` 2: frames of left and right, from the chip to the device.
  bool Open(std::string& error, double chip_rate_hz = pc::kOplSampleRateHz, int channels = 1);
  bool Audible() const { return audible_; }

  // The engine for `source` (once, after Open); `wake` as LiveEngine's.
  LiveEngine& MakeEngine(LiveSource& source, std::function<void()> wake);
  // The device starts asking for sound: the source runs from here on.
  void Start() { output_->Start(engine_.get()); }
  // After the engine's end: waits for it (rethrowing what the source let out), then stops the
  // device, whose thread ran the source, so that it is stopped before the source goes.
  void Finish();
  // For RETRACE_DEBUG: how the source was paced.
  std::string Report() const { return engine_->Report(Audible()); }

 private:
  bool audible_ = false;
  // The device goes first: its thread runs the engine.
  std::unique_ptr<LiveEngine> engine_;
  std::unique_ptr<ChipSoundConverter> converter_;
  std::unique_ptr<SoundOutput> output_;
};

}  // namespace host::live
