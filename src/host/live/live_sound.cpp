/*
 * Pairs a sound output with a converter for its rate, moves the converter into the engine, and
 * joins the engine before dropping the output.
 */
#include "host/live/live_sound.h"

#include "host/live/wall_clock.h"

namespace host::live {

bool LiveSound::Open(std::string& error, double chip_rate_hz, int channels) {
  output_ = OpenSoundOutput(error, channels);
  converter_ = ChipSoundConverter::Create(output_->RateHz(), error, chip_rate_hz, channels);
  // A timer is not retried: it already runs at kPreferredRateHz, so the result would be the same.
  if (!converter_ && output_->Audible()) {
    output_ = std::make_unique<TimerDevice>(SoundOutput::kPreferredRateHz,
                                            SoundOutput::kBufferSamples, channels);
    converter_ = ChipSoundConverter::Create(output_->RateHz(), error, chip_rate_hz, channels);
  }
  audible_ = output_->Audible();
  return converter_ != nullptr;
}

LiveEngine& LiveSound::MakeEngine(LiveSource& source, std::function<void()> wake) {
  engine_ = std::make_unique<LiveEngine>(source, output_->RateHz(), std::move(converter_),
                                         std::move(wake), WallNowNs);
  return *engine_;
}

void LiveSound::Finish() {
  // If Join throws, the reset is skipped, but output_, declared last, is still destroyed before
  // engine_.
  engine_->Join();
  output_.reset();
}

}  // namespace host::live
