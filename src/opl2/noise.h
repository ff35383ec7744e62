// The rhythm section's noise source: a 23-bit maximal-length shift register (taps 0 and 14).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace opl2 {

// The register is clocked once per slot, 18 slots plus the OPL3's silent second bank in the
// OPL3 profile, 18 (once per slot only) on the YM3812.
inline constexpr int kNoiseClocksPerSample = 36;
inline constexpr int kYm3812NoiseClocksPerSample = 18;

// Clocks the register `count` times. Each clock shifts right and inserts bit0 ^ bit14 at bit 22;
// up to nine new bits depend only on the old contents, so they are formed together.
constexpr uint32_t ClockNoise(uint32_t noise, int count) {
  while (count > 0) {
    const int batch = std::min(count, 9);
    const uint32_t fresh = (noise ^ (noise >> 14)) & ((1u << batch) - 1);
    noise = (noise >> batch) | (fresh << (23 - batch));
    count -= batch;
  }
  return noise;
}

// Applies a linear map of the register given as the images of each of its six groups of four bits
// (the last has three) for every value of the group (Tables::noise_jump).
// Written out as a tree of XORs: in rhythm mode the register goes through this once a sample, so
// its latency is on the sample loop's chain.
inline uint32_t ApplyNoiseJump(const std::array<std::array<uint32_t, 16>, 6>& nibble_images,
                               uint32_t noise) {
  const auto image = [&](int nibble) {
    return nibble_images[nibble][(noise >> (4 * nibble)) & 15];
  };
  return (image(0) ^ image(1)) ^ (image(2) ^ image(3)) ^ (image(4) ^ image(5));
}

}  // namespace opl2
