#include "host/live/live_sound.h"

namespace host::live {

LiveSound OpenLiveSound(std::string& error, double chip_rate_hz) {
  LiveSound sound;
  sound.output = OpenSoundOutput(error);
  sound.converter = ChipSoundConverter::Create(sound.output->RateHz(), error, chip_rate_hz);
  if (!sound.converter && sound.output->Audible()) {
    sound.output = std::make_unique<TimerDevice>();
    sound.converter = ChipSoundConverter::Create(sound.output->RateHz(), error, chip_rate_hz);
  }
  return sound;
}

}  // namespace host::live
