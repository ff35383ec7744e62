// Rhythm mode's percussion voices that do not follow the two-operator scheme: the hi-hat, snare
// drum and top cymbal, which build their phase from shared phase bits and the noise register,
// and the tom-tom, a lone operator. (The bass drum is a two-operator voice.)
#pragma once

#include <cstddef>
#include <cstdint>

#include "opl2/block.h"
#include "opl2/layout.h"
#include "opl2/noise.h"

namespace opl2 {

// Bits 2, 3, 7 and 8 of the hi-hat operator's own phase, packed as bits 0..3.
inline uint8_t CaptureHiHatBits(uint32_t phase) {
  return static_cast<uint8_t>(((phase >> 2) & 1) | (((phase >> 3) & 1) << 1) |
                              (((phase >> 7) & 1) << 2) | (((phase >> 8) & 1) << 3));
}

// Bits 3 and 5 of the top cymbal operator's own phase, packed as bits 0..1.
inline uint8_t CaptureCymbalBits(uint32_t phase) {
  return static_cast<uint8_t>(((phase >> 3) & 1) | (((phase >> 5) & 1) << 1));
}

// The square-wave selector the hi-hat and the top cymbal share.
inline int RhythmPhaseSelect(uint8_t hihat_bits, uint8_t cymbal_bits) {
  const int h2 = hihat_bits & 1, h3 = (hihat_bits >> 1) & 1, h7 = (hihat_bits >> 2) & 1;
  const int t3 = cymbal_bits & 1, t5 = (cymbal_bits >> 1) & 1;
  return (h2 ^ h7) | (h3 ^ t5) | (t3 ^ t5);
}

// The noise register is clocked once per slot; the hi-hat reads it at slot 13 and the snare at
// slot 16.
struct NoiseReads {
  int hihat;
  int snare;
};

inline NoiseReads ClockNoiseForSample(uint32_t& noise, int clocks_per_sample) {
  noise = ClockNoise(noise, kHiHatSlot);
  const int hihat = static_cast<int>(noise & 1);
  noise = ClockNoise(noise, kSnareDrumSlot - kHiHatSlot);
  const int snare = static_cast<int>(noise & 1);
  noise = ClockNoise(noise, clocks_per_sample - kSnareDrumSlot);
  return {hihat, snare};
}

// Adds the hi-hat, tom-tom, snare drum and top cymbal (slots 13, 14, 16, 17) over the block into
// `sum`, doubled as the chip does, and clocks the noise register for every sample.
void RunNoisePercussion(Chip& chip, const Tables& tables, const SlotSignals& hihat_in,
                        const SlotSignals& tom_in, const SlotSignals& snare_in,
                        const SlotSignals& cymbal_in, size_t count, int32_t* sum);

// The same voices' outputs over the block, into outputs[0..3] (hi-hat, tom-tom, snare drum,
// cymbal; loaded here from the operators' last two outputs), for the YMF262's mix.
void RunNoisePercussionOutputs(Chip& chip, const Tables& tables, const SlotSignals& hihat_in,
                               const SlotSignals& tom_in, const SlotSignals& snare_in,
                               const SlotSignals& cymbal_in, size_t count, OutputHistory* outputs);

}  // namespace opl2
