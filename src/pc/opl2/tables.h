// The chip's fixed tables: the two ROMs of the log-domain datapath, regenerated from their closed
// formulas, and the small lookup tables for multiplier and key scale level.
#pragma once

#include <array>
#include <cstdint>

namespace opl2 {

struct Tables {
  // Attenuation of a quarter sine in 1/256-octave units, sampled at the middle of 256 steps.
  std::array<uint16_t, 256> log_sine;
  // 1024 * 2^(k/256): the exponent ROM (leading 1 and a 10-bit fraction).
  std::array<uint16_t, 256> exponent;
  // 2 * exponent[255 - f]: the 12-bit magnitude for a fraction f before the octave shift.
  std::array<uint16_t, 256> magnitude;
  // Per waveform and 10-bit phase: log attenuation (13 bits; 4096 = silent) with the sign in
  // bit 15.
  std::array<std::array<uint16_t, 1024>, 4> waveform;
  // Envelope step code S for each global clock state (EnvelopeClock::Row) and effective rate.
  std::array<std::array<uint8_t, 64>, 128> envelope_step;
};

inline constexpr uint16_t kWaveformNegative = 0x8000;
inline constexpr uint16_t kWaveformSilent = 4096;

// Built once, on first use; safe to call from any thread.
const Tables& GetTables();

// Twice the frequency multiplier for each MULT code (MULT 0 is x1/2; 11, 13, 15 repeat 10, 12, 14).
inline constexpr std::array<uint8_t, 16> kMultiplierTimesTwo = {1,  2,  4,  6,  8,  10, 12, 14,
                                                                16, 18, 20, 20, 24, 24, 30, 30};

// Key scale level ROM, indexed by the top four F-number bits.
inline constexpr std::array<uint8_t, 16> kKeyScaleLevelRom = {0,  32, 40, 45, 48, 51, 53, 55,
                                                              56, 58, 59, 60, 61, 62, 63, 64};

}  // namespace opl2
