// Generation one sample at a time, for calls too short to pay for a block's set-up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "opl2/opl2.h"
#include "opl2/tables.h"

namespace opl2 {

// The same samples and state as the block passes give for `count` samples.
void GenerateSampleBySample(Chip& chip, const Tables& tables, int16_t* out, size_t count);

// YM3812: applies the held frequency writes whose turn comes once `slot` has run in this sample
// (registers.cpp). The block passes start only with none held.
void ApplyHeldFrequencyWrites(Chip& chip, int slot);

}  // namespace opl2
