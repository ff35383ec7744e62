// The advances and colours the built-in intro is made to: its font's ink must give these advances
// and its picture's PLTE these colours.
#pragma once

#include <cstdint>

namespace builtin_tables {

// Advance in pixels per glyph code 0..38: the filler 0 takes no room, the narrow letters F, I, J, L
// and T, the digit 1, the blank and the two punctuation marks are narrower than the rest.
inline constexpr uint8_t kGlyphWidths[39] = {
    0,                                      // filler
    8, 8, 8, 8, 8, 4, 8, 8, 3, 4, 8, 4, 8,  // A..M
    8, 8, 8, 8, 8, 8, 4, 8, 8, 8, 8, 8, 8,  // N..Z
    6, 8, 8, 8, 8, 8, 8, 8, 8,              // 1..9
    4, 5, 3,                                // blank, punctuation
};

// 6-bit red, green, blue for palette indices 1..34: greys and blues of the picture (1..32), the
// text's shade (33) and face (34).
inline constexpr uint8_t kTargetPalette[102] = {
    49, 49, 49, 39, 43, 43, 31, 37, 37, 23, 31, 31, 17, 25, 25, 0,  0,  4,  4,  4,  4,
    12, 20, 20, 0,  0,  24, 0,  0,  12, 0,  26, 38, 0,  21, 38, 0,  17, 38, 0,  12, 38,
    0,  8,  38, 0,  29, 49, 41, 0,  0,  35, 0,  0,  30, 0,  0,  24, 0,  0,  19, 0,  0,
    13, 0,  0,  8,  0,  0,  41, 41, 41, 36, 36, 36, 31, 31, 31, 26, 26, 26, 22, 22, 22,
    17, 17, 17, 12, 12, 12, 8,  8,  8,  11, 37, 49, 22, 22, 38, 63, 63, 63,
};

}  // namespace builtin_tables
