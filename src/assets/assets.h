// The built-in data of the program: read-only arrays in exactly the layout their readers use.
#pragma once

#include <stdint.h>

// 21 sweep speeds in pixels per frame, one per row phase 0..20.
extern const uint8_t RowSpeedTable[21];
// 3 pages x 16 lines x 40 glyph codes; page p, line l, position c is byte
// (p - 1) * 640 + (l - 1) * 40 + (c - 1).
extern const uint8_t PageTexts[1920];
// 320 x 105 palette indices 0..32, row-major.
extern const uint8_t Picture[33600];
// 38 glyphs of 7 x 11 pixels for codes 1..38, column by column: glyph c, column i, row j is byte
// 77 * (c - 1) + 11 * i + j; values 0 (transparent), 33, 34.
extern const uint8_t Font[2926];
// Advance width in pixels for each glyph code 0..38.
extern const uint8_t GlyphWidths[39];
// Red, green, blue (0..63) for palette indices 1..34.
extern const uint8_t TargetPalette[102];
// 3 rows x 320 pixels of palette indices 48..79.
extern const uint8_t BorderBar[960];
// The built-in module (2,074 bytes), padded with zeros to the next 16-byte boundary.
extern const uint8_t Tune[2085];
