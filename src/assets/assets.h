// The data of the program: read-only arrays in exactly the layout their readers use. The fixed
// tables are arrays of their own; the intro's data (picture, colours, font, texts, tune) are
// views into the one intro block of intro_data.h.
#pragma once

#include <stdint.h>

#include "assets/intro_data.h"

// 21 sweep speeds in pixels per frame, one per row phase 0..20.
extern const uint8_t RowSpeedTable[21];
// 3 rows x 320 pixels of palette indices 48..79.
extern const uint8_t BorderBar[960];

// 3 pages x 16 lines x 40 glyph codes; page p, line l, position c is byte
// (p - 1) * 640 + (l - 1) * 40 + (c - 1).
inline constexpr const uint8_t (&PageTexts)[IntroPageTextBytes] = IntroBlock.page_texts;
// 320 x 105 palette indices 0..32, row-major.
inline constexpr const uint8_t (&Picture)[IntroPictureBytes] = IntroBlock.picture;
// 38 glyphs of 7 x 11 pixels for codes 1..38, column by column: glyph c, column i, row j is byte
// 77 * (c - 1) + 11 * i + j; values 0 (transparent), 33, 34.
inline constexpr const uint8_t (&Font)[IntroFontBytes] = IntroBlock.font;
// Advance width in pixels for each glyph code 0..38.
inline constexpr const uint8_t (&GlyphWidths)[IntroGlyphWidthBytes] = IntroBlock.glyph_widths;
// Red, green, blue (0..63) for palette indices 1..34.
inline constexpr const uint8_t (&TargetPalette)[IntroPaletteBytes] = IntroBlock.palette;
// The module the music plays, read in place.
inline constexpr const uint8_t (&Tune)[IntroTuneRoom] = IntroBlock.tune;
