// Helpers shared by the chip tests: program a chip from reset and collect its samples.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "opl2/opl2.h"

namespace opl2::testing {

using Writes = std::vector<std::pair<uint8_t, uint8_t>>;

// The profile whose expected values these tests give (the OPL3 datapath in OPL2 mode); the
// YM3812 profile's own differences are checked against its die model (die_streams_test.cpp).
inline constexpr Options kOpl3{.profile = Profile::kOpl3};

inline void Write(Chip& chip, const Writes& writes) {
  for (const auto& [reg, value] : writes) WriteRegister(chip, reg, value);
}

inline Chip ChipAfter(const Writes& writes, const Options& options = kOpl3) {
  Chip chip;
  Reset(chip, options);
  Write(chip, writes);
  return chip;
}

inline std::vector<int16_t> Render(Chip& chip, size_t count) {
  std::vector<int16_t> samples(count);
  Generate(chip, samples.data(), count);
  return samples;
}

inline void Skip(Chip& chip, size_t count) {
  int16_t scratch[256];
  while (count > 0) {
    const size_t n = count < 256 ? count : 256;
    Generate(chip, scratch, n);
    count -= n;
  }
}

// Lone carrier on channel 0 (modulator at TL 63 and AR 0, so it stays silent), sustained, instant
// attack, no decay: a plain sine at full level once keyed.
inline constexpr uint8_t kLoneCarrierSetup[][2] = {{0x20, 0x01}, {0x60, 0x00}, {0x40, 0x3F},
                                                   {0x23, 0x21}, {0x43, 0x00}, {0x63, 0xF0},
                                                   {0x83, 0x00}, {0xC0, 0x00}};

inline Chip LoneCarrier(uint16_t f_number, uint8_t block, bool key_on = true,
                        const Options& options = kOpl3) {
  Chip chip;
  Reset(chip, options);
  for (const auto& w : kLoneCarrierSetup) WriteRegister(chip, w[0], w[1]);
  WriteRegister(chip, 0xA0, static_cast<uint8_t>(f_number & 0xFF));
  WriteRegister(chip, 0xB0,
                static_cast<uint8_t>((key_on ? 0x20 : 0) | (block << 2) | (f_number >> 8)));
  return chip;
}

// Largest and smallest sample of a run.
struct Peaks {
  int high;
  int low;
};

inline Peaks PeaksOf(const std::vector<int16_t>& samples) {
  Peaks peaks{samples.front(), samples.front()};
  for (int16_t s : samples) {
    if (s > peaks.high) peaks.high = s;
    if (s < peaks.low) peaks.low = s;
  }
  return peaks;
}

// Samples generated until `done(chip)` holds, checked after each sample; -1 past `limit`.
template <typename Done>
long SamplesUntil(Chip& chip, Done done, long limit) {
  int16_t sample;
  for (long n = 1; n <= limit; ++n) {
    Generate(chip, &sample, 1);
    if (done(chip)) return n;
  }
  return -1;
}

inline constexpr int kCarrier0 = 3;  // slot of channel 0's carrier

}  // namespace opl2::testing
