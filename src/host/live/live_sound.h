// The sound output of a live program and its converter from the chip's rate, opened in one place
// for retrace and retrace-play.
#pragma once

#include <memory>
#include <string>

#include "host/live/chip_sound_converter.h"
#include "host/live/sound_device.h"
#include "pc/schedule.h"

namespace host::live {

struct LiveSound {
  std::unique_ptr<SoundOutput> output;
  std::unique_ptr<ChipSoundConverter> converter;  // null: not even the timer's rate converts
};

// The device if one opens and its rate converts, else the timer, which asks for the sound at a
// device's pace and throws it away: the show keeps the same time either way. `error` says why
// there is no device (or, with no converter, why the rate does not convert).
// `channels` 2: frames of left and right, from the chip to the device.
LiveSound OpenLiveSound(std::string& error, double chip_rate_hz = pc::kOplSampleRateHz,
                        int channels = 1);

}  // namespace host::live
