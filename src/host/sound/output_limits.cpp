/*
 * Does the arithmetic behind the length limits: samples to time, time to samples, and time to
 * readable text.
 */
#include "host/sound/output_limits.h"

#include <cstdio>

namespace host::sound {

// Whole seconds and the rest are converted apart to keep the products small, and the result rounds
// down: 72,000 samples at 48,000 Hz give 1,500,000,000. `rate_hz` must not be 0.
int64_t LimitDurationNs(uint64_t samples, uint64_t rate_hz) {
  constexpr uint64_t kNsPerSecond = 1'000'000'000;
  return static_cast<int64_t>(samples / rate_hz * kNsPerSecond +
                              samples % rate_hz * kNsPerSecond / rate_hz);
}

// From a minute up, fractions of a second are cut: 90.7 s reads 1 min 30 s.
std::string DurationInWords(int64_t ns) {
  char text[64];
  if (ns < 60'000'000'000) {
    std::snprintf(text, sizeof text, "%.3g s", static_cast<double>(ns) / 1e9);
    return text;
  }
  const int64_t s = ns / 1'000'000'000;
  if (s < 3600) {
    std::snprintf(text, sizeof text, "%lld min %lld s", static_cast<long long>(s / 60),
                  static_cast<long long>(s % 60));
  } else {
    std::snprintf(text, sizeof text, "%lld h %lld min %lld s", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
  }
  return text;
}

// 1 ms at 44,100 Hz is 44.1 samples and gives 44.
uint64_t SamplesFor(int64_t duration_ns, double rate_hz) {
  // Whole samples that fit; the small margin keeps exact products (47 s at 48 kHz) whole.
  return static_cast<uint64_t>(static_cast<double>(duration_ns) * rate_hz / 1e9 + 1e-6);
}

}  // namespace host::sound
