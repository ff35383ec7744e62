#include "host/live/live_sound.h"

namespace host::live {

LiveSound OpenLiveSound(std::string& error, double chip_rate_hz, int channels) {
  LiveSound sound;
  sound.output = OpenSoundOutput(error, channels);
  sound.converter =
      ChipSoundConverter::Create(sound.output->RateHz(), error, chip_rate_hz, channels);
  if (!sound.converter && sound.output->Audible()) {
    sound.output = std::make_unique<TimerDevice>(SoundOutput::kPreferredRateHz,
                                                 SoundOutput::kBufferSamples, channels);
    sound.converter =
        ChipSoundConverter::Create(sound.output->RateHz(), error, chip_rate_hz, channels);
  }
  return sound;
}

}  // namespace host::live
