// Exact device schedules. Every event time is computed from its index and the device's crystal
// ratio, then rounded down to whole nanoseconds, so no error accumulates over hours.
#pragma once

#include <cstdint>

#include "opl2/opl2.h"

namespace pc {

using TimeNs = int64_t;

inline constexpr int64_t kNsPerSecond = 1'000'000'000;

// VGA mode 0x13: 25.175 MHz dot clock, 800 dots x 449 lines = 359,200 dots a frame (70.086 Hz).
inline constexpr int64_t kVgaDotClockHz = 25'175'000;
inline constexpr int64_t kDotsPerLine = 800;
inline constexpr int64_t kLinesPerFrame = 449;
inline constexpr int64_t kDotsPerFrame = kDotsPerLine * kLinesPerFrame;
// Vertical sync (bit 3 of port 0x3DA) lasts 2 lines; the 35 lines of back porch follow, then
// the 400 displayed lines begin.
inline constexpr int64_t kRetraceLines = 2;
inline constexpr int64_t kRetraceToScanOutLines = 37;

// PIT input clock: 14.31818 MHz / 12.
inline constexpr int64_t kPitClockHz = 1'193'182;

// FM chip: 3,579,545 Hz master clock, 72 clocks a sample (the core's own figures, opl2.h).
inline constexpr int64_t kOplMasterClockHz = opl2::kMasterClockHz;
inline constexpr int64_t kOplClocksPerSample = opl2::kClocksPerSample;
// Its output rate, 49,715.9 Hz, and that rate as a sound file's header holds it.
inline constexpr double kOplSampleRateHz =
    static_cast<double>(kOplMasterClockHz) / static_cast<double>(kOplClocksPerSample);
inline constexpr uint32_t kOplSampleRateRoundedHz = 49716;
static_assert(kOplSampleRateRoundedHz == static_cast<uint32_t>(kOplSampleRateHz + 0.5));
// Every access to the chip's ports takes one ISA bus cycle of chip time.
inline constexpr TimeNs kOplAccessNs = 1000;

// floor(ticks * kNsPerSecond / rate_hz) without overflow.
inline TimeNs TicksToNs(int64_t ticks, int64_t rate_hz) {
  return static_cast<TimeNs>(static_cast<__int128>(ticks) * kNsPerSecond / rate_hz);
}

// Smallest tick index whose time TicksToNs(index) is at or after t (t >= 0).
inline int64_t FirstTickAtOrAfter(TimeNs t, int64_t rate_hz) {
  int64_t k = static_cast<int64_t>(static_cast<__int128>(t) * rate_hz / kNsPerSecond);
  while (TicksToNs(k, rate_hz) < t) ++k;
  while (k > 0 && TicksToNs(k - 1, rate_hz) >= t) --k;
  return k;
}

inline TimeNs DotTime(int64_t dot) {
  return TicksToNs(dot, kVgaDotClockHz);
}
// Retrace k begins at k frames; retrace 0 begins as the machine starts.
inline TimeNs RetraceStart(int64_t k) {
  return DotTime(k * kDotsPerFrame);
}
inline TimeNs RetraceEnd(int64_t k) {
  return DotTime(k * kDotsPerFrame + kRetraceLines * kDotsPerLine);
}
inline TimeNs ScanOutStart(int64_t k) {
  return DotTime(k * kDotsPerFrame + kRetraceToScanOutLines * kDotsPerLine);
}

// Chip sample m starts at m * 72 / 3,579,545 s.
inline TimeNs OplSampleTime(int64_t m) {
  return static_cast<TimeNs>(static_cast<__int128>(m) * kOplClocksPerSample * kNsPerSecond /
                             kOplMasterClockHz);
}
// A write at time t reaches the chip just before the first sample that starts at or after t.
inline int64_t OplSampleAtOrAfter(TimeNs t) {
  int64_t m = static_cast<int64_t>(static_cast<__int128>(t) * kOplMasterClockHz /
                                   (kOplClocksPerSample * kNsPerSecond));
  while (OplSampleTime(m) < t) ++m;
  while (m > 0 && OplSampleTime(m - 1) >= t) --m;
  return m;
}

}  // namespace pc
