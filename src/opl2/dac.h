// The YM3014B DAC's view of a sample: the chip sends a 3-bit exponent and a 10-bit signed
// mantissa, so the analog side carries 10 significant bits, truncated towards minus infinity.
#pragma once

#include <bit>
#include <cstdint>

namespace opl2 {

struct DacWord {
  int exponent;  // 1..7
  int mantissa;  // -512..511, sent as mantissa + 512 (offset binary)
};

inline constexpr DacWord EncodeForDac(int16_t sample) {
  const int y = sample;
  const unsigned magnitude = static_cast<unsigned>(y >= 0 ? y : -y - 1);
  const int exponent = magnitude < 512 ? 1 : std::bit_width(magnitude) - 1 - 7;
  return {exponent, y >> (exponent - 1)};
}

// The digital value the DAC represents for a sample: y itself for -512..511, coarser beyond.
// That is y with its low exponent - 1 bits cleared (the mantissa truncates towards minus
// infinity), and exponent - 1 is the bit width of the magnitude's bits above bit 8, so their
// smeared copy is the mask to clear. No branch, so loops over samples vectorise.
inline constexpr int16_t QuantiseForDac(int16_t sample) {
  const int y = sample;
  uint32_t low = static_cast<uint32_t>(y ^ (y >> 15)) >> 9;  // magnitude (complemented) >> 9
  low |= low >> 1;
  low |= low >> 2;
  low |= low >> 4;
  return static_cast<int16_t>(y & ~static_cast<int>(low));
}

}  // namespace opl2
