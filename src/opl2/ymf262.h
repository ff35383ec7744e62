// The YMF262 profile's generation (ymf262_generate.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "opl2/opl2.h"

namespace opl2 {

// count frames of `outputs` (1, 2 or 4) interleaved values: A, B, C, D.
void GenerateYmf262(Chip& chip, int16_t* out, size_t count, int outputs);

}  // namespace opl2
