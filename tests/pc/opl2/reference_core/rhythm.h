// Rhythm mode's percussion voices that do not follow the two-operator scheme: the hi-hat, snare
// drum and top cymbal, which build their phase from shared phase bits and the noise register,
// and the tom-tom, a lone operator. (The bass drum is a two-operator voice.)
#pragma once

#include <cstddef>
#include <cstdint>

#include "block.h"

namespace opl2_reference {

// Bits 2, 3, 7 and 8 of the hi-hat operator's own phase, packed as bits 0..3.
inline uint8_t CaptureHiHatBits(uint32_t phase) {
  return static_cast<uint8_t>(((phase >> 2) & 1) | (((phase >> 3) & 1) << 1) |
                              (((phase >> 7) & 1) << 2) | (((phase >> 8) & 1) << 3));
}

// Bits 3 and 5 of the top cymbal operator's own phase, packed as bits 0..1.
inline uint8_t CaptureCymbalBits(uint32_t phase) {
  return static_cast<uint8_t>(((phase >> 3) & 1) | (((phase >> 5) & 1) << 1));
}

// Adds the hi-hat, tom-tom, snare drum and top cymbal (slots 13, 14, 16, 17) over the block into
// `sum`, doubled as the chip does, and clocks the noise register for every sample.
void RunNoisePercussion(Chip& chip, const Tables& tables, const SlotSignals& hihat_in,
                        const SlotSignals& tom_in, const SlotSignals& snare_in,
                        const SlotSignals& cymbal_in, size_t count, int32_t* sum);

}  // namespace opl2_reference
