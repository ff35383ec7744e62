#include "host/live/sound_device.h"

#include <dlfcn.h>
#include <time.h>

#include <vector>

#include "host/live/wall_clock.h"

namespace host::live {

namespace {

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Without a sound card ALSA's library prints eight lines of its own before SDL gives up; our one
// line says what matters. SDL loads the library when it looks for a device, and a handler set
// here is the one that library instance uses: the handle stays open for the process's life.
void SilenceAlsaErrors() {
  static const bool done = [] {
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!alsa) return true;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) {
      set(&IgnoreAlsaError);
    }
    return true;
  }();
  (void)done;
}

// Through a PulseAudio server (or PipeWire's), SDL asks for one buffer of 20 ms as the stream's
// whole latency and lets the server fit its sink to it: the server splits that into a 5 ms sink
// period and a request for every 5 ms played, and so wakes about 375 times a second (measured on a
// null sink), where DOSBox's stream (46 ms asked for by SDL 1.2) makes it wake 170 times and run
// at half the cost. A stream latency of four sink periods, one buffer every two of them: 40 ms
// gives a 10 ms period, and SDL's thread, which waits until a whole buffer fits, is called every
// 20 ms on the dot. (50 ms, a 12.5 ms period, cost the server as little, but the buffers fitted
// after one period or two in turn, 12.5 and 25 ms apart, and the 25 ms gaps were what kept a
// change and a key from the device longest.) The stream's buffer latency is 30 ms, as the server
// reports it. Only the PulseAudio client library reads this, when the stream is made; a user's own
// setting stays.
constexpr char kPulseLatencyMs[] = "40";

}  // namespace

std::unique_ptr<SoundDevice> SoundDevice::OpenPaused(std::string& error, int channels) {
  SilenceAlsaErrors();
  // No thread reads the environment while this runs: the show has not started.
  setenv("PULSE_LATENCY_MSEC", kPulseLatencyMs, /*overwrite=*/0);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<SoundDevice> device(new SoundDevice());
  SDL_AudioSpec want{};
  want.freq = kPreferredRateHz;
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(channels);  // SDL converts if the device has others
  want.samples = kBufferSamples;
  want.callback = &SoundDevice::Callback;
  want.userdata = device.get();
  SDL_AudioSpec have{};
  device->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device->device_ == 0) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  device->rate_hz_ = have.freq;
  device->buffer_samples_ = have.samples;
  device->channels_ = channels;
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

namespace {
// After a stall this long the timer carries on from the present.
constexpr int64_t kStallNs = 1'000'000'000;
}  // namespace

TimerDevice::TimerDevice(int rate_hz, int buffer_samples, int channels)
    : rate_hz_(rate_hz), buffer_samples_(buffer_samples), channels_(channels) {}

TimerDevice::~TimerDevice() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void TimerDevice::Start(SoundSource* source) {
  thread_ = std::thread([this, source] { Tick(source); });
}

void TimerDevice::Tick(SoundSource* source) {
  std::vector<int16_t> buffer(static_cast<size_t>(buffer_samples_ * channels_));
  // Buffer k is asked for at origin + k periods, counted in samples so nothing drifts.
  const int64_t origin_ns = WallNowNs();
  int64_t skipped_ns = 0;
  for (uint64_t k = 0; !stop_; ++k) {
    const auto samples = k * static_cast<uint64_t>(buffer_samples_);
    const auto rate = static_cast<uint64_t>(rate_hz_);
    int64_t due_ns = origin_ns + skipped_ns +
                     static_cast<int64_t>(samples / rate * 1'000'000'000 +
                                          samples % rate * 1'000'000'000 / rate);
    const int64_t now = WallNowNs();
    if (now - due_ns > kStallNs) {
      skipped_ns += now - due_ns;
      due_ns = now;
    }
    if (due_ns > now) {
      // The steady clock is CLOCK_MONOTONIC.
      const timespec deadline{static_cast<time_t>(due_ns / 1'000'000'000),
                              static_cast<long>(due_ns % 1'000'000'000)};
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != 0 && !stop_) {
      }
    }
    if (stop_) break;
    source->Fill(buffer.data(), buffer.size());
  }
}

std::unique_ptr<SoundOutput> OpenSoundOutput(std::string& error, int channels) {
  if (std::unique_ptr<SoundDevice> device = SoundDevice::OpenPaused(error, channels)) return device;
  return std::make_unique<TimerDevice>(SoundOutput::kPreferredRateHz, SoundOutput::kBufferSamples,
                                       channels);
}

}  // namespace host::live
