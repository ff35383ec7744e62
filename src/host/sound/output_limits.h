// The longest sound each output format can hold, so a run that cannot fit is refused before it
// starts (or stopped where it reaches the limit).
#pragma once

#include <cstdint>
#include <string>

#include "formats/chiplog/chip_log.h"
#include "host/sound/wav_writer.h"

namespace host::sound {

// The formats' own limits, as their writers keep them: a WAV file's 32-bit RIFF sizes and a VGM
// file's 32-bit sample counter at 44,100 Hz.
inline constexpr uint64_t kWavLimitSamples = sound::kWavMaxSamples;
inline constexpr uint64_t kVgmLimitSamples = formats::chiplog::kMaxVgmTime;
inline constexpr uint64_t kVgmCounterRateHz = formats::chiplog::kVgmRateHz;

// The longest whole-nanosecond duration that `samples` at `rate_hz` cover.
int64_t LimitDurationNs(uint64_t samples, uint64_t rate_hz);
inline int64_t WavLimitNs(uint32_t rate_hz) {
  return LimitDurationNs(kWavLimitSamples, rate_hz);
}
inline int64_t VgmLimitNs() {
  return LimitDurationNs(kVgmLimitSamples, kVgmCounterRateHz);
}

// The whole samples `duration_ns` holds at `rate_hz`.
uint64_t SamplesFor(int64_t duration_ns, double rate_hz);

// "12 h 25 min 39 s", "27 min 3 s", "4.5 s".
std::string DurationInWords(int64_t ns);

}  // namespace host::sound
