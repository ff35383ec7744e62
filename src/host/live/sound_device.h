// Where the live engine's sound goes: the sound card through SDL, opened at the device's own rate
// (SoundDevice), or, without one, a timer thread that asks for the same buffers at the same pace
// of wall time and throws them away (TimerDevice). Either calls the source from its own thread
// for each buffer, so whatever the source runs keeps the same time with or without a card.
#pragma once

#include <SDL2/SDL.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace host::live {

// Whatever makes the sound: called on the output's thread, it must fill `out` completely
// (`count` values: frames of the output's channels, interleaved).
class SoundSource {
 public:
  virtual ~SoundSource() = default;
  virtual void Fill(int16_t* out, size_t count) = 0;
};

class SoundOutput {
 public:
  // 48 kHz where the device allows it.
  static constexpr int kPreferredRateHz = 48000;
  // 20 ms at 48 kHz: each callback wakes a thread, so fewer, larger ones cost less, but a change
  // in the source reaches the device at most this plus the converter's lead (4.5 ms) after it was
  // made, and keys and controls wait up to this long for the next callback.
  static constexpr int kBufferSamples = 960;

  virtual ~SoundOutput() = default;  // the callbacks have stopped once this returns
  // The callbacks begin; `source` must outlive the output.
  virtual void Start(SoundSource* source) = 0;
  virtual int RateHz() const = 0;
  virtual int BufferSamples() const = 0;  // frames
  virtual int Channels() const = 0;       // 1, or 2: left and right
  // True for a real device, false for the timer that stands in for one.
  virtual bool Audible() const = 0;
};

class SoundDevice final : public SoundOutput {
 public:
  // Opens the default output device, silent until Start; null with SDL's reason if there is none.
  static std::unique_ptr<SoundDevice> OpenPaused(std::string& error, int channels = 1);
  ~SoundDevice() override;
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;

  void Start(SoundSource* source) override;
  int RateHz() const override { return rate_hz_; }
  int BufferSamples() const override { return buffer_samples_; }
  int Channels() const override { return channels_; }
  bool Audible() const override { return true; }

 private:
  SoundDevice() = default;
  static void Callback(void* self, Uint8* stream, int bytes);

  SDL_AudioDeviceID device_ = 0;
  SoundSource* source_ = nullptr;
  int rate_hz_ = 0;
  int buffer_samples_ = 0;
  int channels_ = 1;
};

// No sound device: a thread wakes at each buffer's period of wall time (on absolute deadlines, so
// nothing drifts) and calls the source as the device would. After a stall of more than a second
// (a suspended machine) it carries on from the present instead of calling for every missed buffer.
class TimerDevice final : public SoundOutput {
 public:
  explicit TimerDevice(int rate_hz = kPreferredRateHz, int buffer_samples = kBufferSamples,
                       int channels = 1);
  ~TimerDevice() override;  // stops and joins the thread
  TimerDevice(const TimerDevice&) = delete;
  TimerDevice& operator=(const TimerDevice&) = delete;

  void Start(SoundSource* source) override;
  int RateHz() const override { return rate_hz_; }
  int BufferSamples() const override { return buffer_samples_; }
  int Channels() const override { return channels_; }
  bool Audible() const override { return false; }

 private:
  void Tick(SoundSource* source);

  int rate_hz_;
  int buffer_samples_;
  int channels_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The device if one opens, else the timer; `error` says why there is no device.
std::unique_ptr<SoundOutput> OpenSoundOutput(std::string& error, int channels = 1);

}  // namespace host::live
