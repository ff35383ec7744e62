#include "host/window/sound_device.h"

namespace host::window {

namespace {
constexpr int kPreferredRateHz = 48000;
// About 21 ms at 48 kHz: each callback wakes a thread, so fewer, larger ones cost less, and with
// the path's 15 ms of fill the sound stays within 40 ms of the picture.
constexpr int kBufferSamples = 1024;
}  // namespace

std::unique_ptr<SoundDevice> SoundDevice::Open(std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<SoundDevice> device(new SoundDevice());
  SDL_AudioSpec want{};
  want.freq = kPreferredRateHz;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kBufferSamples;
  want.callback = &SoundDevice::Callback;
  want.userdata = device.get();
  SDL_AudioSpec have{};
  device->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device->device_ == 0) {
    error = SDL_GetError();
    return nullptr;
  }
  device->rate_hz_ = have.freq;
  device->buffer_samples_ = have.samples;
  AudioPathConfig config;
  config.device_rate_hz = have.freq;
  device->path_ = AudioPath::Create(config, error);
  if (!device->path_) return nullptr;
  SDL_PauseAudioDevice(device->device_, 0);
  return device;
}

SoundDevice::~SoundDevice() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
}

void SoundDevice::Callback(void* self, Uint8* stream, int bytes) {
  auto* device = static_cast<SoundDevice*>(self);
  auto* out = reinterpret_cast<int16_t*>(stream);
  const size_t count = static_cast<size_t>(bytes) / sizeof(int16_t);
  if (!device->path_) {
    SDL_memset(stream, 0, static_cast<size_t>(bytes));
    return;
  }
  device->path_->Consume(out, count);
}

}  // namespace host::window
