// The YM3014B DAC's view of a sample: the chip sends a 3-bit exponent and a 10-bit signed
// mantissa, so the analog side carries 10 significant bits, truncated towards minus infinity.
#pragma once

#include <bit>
#include <cstdint>

namespace opl2_reference {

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
inline constexpr int16_t QuantiseForDac(int16_t sample) {
  const DacWord word = EncodeForDac(sample);
  return static_cast<int16_t>(word.mantissa * (1 << (word.exponent - 1)));
}

}  // namespace opl2_reference
