// The sound card, through SDL: opened at the device's own rate; SDL's thread calls the source for
// each buffer the device needs: `retrace`'s show itself, or an AudioPath filled by a player on
// the wall clock (retrace-play).
#pragma once

#include <SDL2/SDL.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/window/audio_path.h"

namespace host::window {

// Whatever makes the sound: called on SDL's audio thread, it must fill `out` completely.
class SoundSource {
 public:
  virtual ~SoundSource() = default;
  virtual void Fill(int16_t* out, size_t count) = 0;
};

class SoundDevice {
 public:
  // Opens the default output device, silent until Start; null with SDL's reason if there is none.
  static std::unique_ptr<SoundDevice> OpenPaused(std::string& error);
  // Opens it fed from an AudioPath (Path()), and starts it.
  static std::unique_ptr<SoundDevice> Open(std::string& error);
  ~SoundDevice();  // stops the callbacks before the source may go away
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;

  // The callbacks begin; `source` must outlive the device.
  void Start(SoundSource* source);
  AudioPath& Path() { return *path_; }
  int RateHz() const { return rate_hz_; }
  int BufferSamples() const { return buffer_samples_; }

 private:
  SoundDevice() = default;
  static void Callback(void* self, Uint8* stream, int bytes);

  SDL_AudioDeviceID device_ = 0;
  SoundSource* source_ = nullptr;
  std::unique_ptr<AudioPath> path_;  // with Open: the path, and the source that reads it
  std::unique_ptr<SoundSource> path_source_;
  int rate_hz_ = 0;
  int buffer_samples_ = 0;
};

}  // namespace host::window
