// 8-bit RGB to BT.709 limited-range Y'CbCr in fixed point, shared by every path that writes a
// 4:2:0 picture so they give the same bytes. A chroma sample is the mean of the 2 x 2 pixels it
// covers (its place is their centre).
#pragma once

#include <cstdint>

namespace host::video::bt709 {

constexpr int kFractionBits = 16;

// Kr 0.2126, Kb 0.0722; luma spans 219 steps and chroma 224 over 255, in 1/65536 units.
constexpr int32_t kYr = 11966, kYg = 40254, kYb = 4064;
constexpr int32_t kUr = -6596, kUb = 28784, kUg = -kUr - kUb;  // a grey has no chroma
constexpr int32_t kVr = 28784, kVb = -2639, kVg = -kVr - kVb;

inline uint8_t Luma(int r, int g, int b) {
  return static_cast<uint8_t>(
      (kYr * r + kYg * g + kYb * b + (16 << kFractionBits) + (1 << (kFractionBits - 1))) >>
      kFractionBits);
}

// One pixel's share of a chroma sample, before the mean.
inline int32_t ChromaU(int r, int g, int b) {
  return kUr * r + kUg * g + kUb * b;
}
inline int32_t ChromaV(int r, int g, int b) {
  return kVr * r + kVg * g + kVb * b;
}

// The sample from the sum of the four pixels' shares.
inline uint8_t ChromaFromSumOfFour(int32_t sum) {
  return static_cast<uint8_t>((sum + (128 << (kFractionBits + 2)) + (1 << (kFractionBits + 1))) >>
                              (kFractionBits + 2));
}

}  // namespace host::video::bt709
