// The sound card, through SDL: opened at the device's own rate, fed from an AudioPath by SDL's
// callback thread.
#pragma once

#include <SDL2/SDL.h>

#include <memory>
#include <string>

#include "host/window/audio_path.h"

namespace host::window {

class SoundDevice {
 public:
  // Opens the default output device and starts it; null with SDL's reason if there is none.
  static std::unique_ptr<SoundDevice> Open(std::string& error);
  ~SoundDevice();  // stops the callback before the path goes away
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;

  AudioPath& Path() { return *path_; }
  int RateHz() const { return rate_hz_; }
  int BufferSamples() const { return buffer_samples_; }

 private:
  SoundDevice() = default;
  static void Callback(void* self, Uint8* stream, int bytes);

  SDL_AudioDeviceID device_ = 0;
  std::unique_ptr<AudioPath> path_;
  int rate_hz_ = 0;
  int buffer_samples_ = 0;
};

}  // namespace host::window
