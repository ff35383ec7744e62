#include "host/window/sound_device.h"

namespace host::window {

namespace {
constexpr int kPreferredRateHz = 48000;
// 20 ms at 48 kHz: each callback wakes a thread, so fewer, larger ones cost less, but a change in
// the show reaches the device at most this plus the converter's lead (4.5 ms) after the show made
// it, and keys wait up to this long for the next callback.
constexpr int kBufferSamples = 960;

// Feeds the device from an AudioPath.
class PathSource : public SoundSource {
 public:
  explicit PathSource(AudioPath& path) : path_(path) {}
  void Fill(int16_t* out, size_t count) override { path_.Consume(out, count); }

 private:
  AudioPath& path_;
};

}  // namespace

std::unique_ptr<SoundDevice> SoundDevice::Open(std::string& error) {
  std::unique_ptr<SoundDevice> device = OpenPaused(error);
  if (!device) return nullptr;
  AudioPathConfig config;
  config.device_rate_hz = device->rate_hz_;
  device->path_ = AudioPath::Create(config, error);
  if (!device->path_) return nullptr;
  device->path_source_ = std::make_unique<PathSource>(*device->path_);
  device->Start(device->path_source_.get());
  return device;
}

std::unique_ptr<SoundDevice> SoundDevice::OpenPaused(std::string& error) {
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
  return device;
}

void SoundDevice::Start(SoundSource* source) {
  SDL_LockAudioDevice(device_);
  source_ = source;
  SDL_UnlockAudioDevice(device_);
  SDL_PauseAudioDevice(device_, 0);
}

SoundDevice::~SoundDevice() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
}

void SoundDevice::Callback(void* self, Uint8* stream, int bytes) {
  auto* device = static_cast<SoundDevice*>(self);
  if (!device->source_) {
    SDL_memset(stream, 0, static_cast<size_t>(bytes));
    return;
  }
  device->source_->Fill(reinterpret_cast<int16_t*>(stream),
                        static_cast<size_t>(bytes) / sizeof(int16_t));
}

}  // namespace host::window
