// Sizes of the three converted assets, as the program's readers index them.
#pragma once

#include <array>
#include <cstdint>

namespace formats::intro {

inline constexpr int kPictureWidth = 320;
inline constexpr int kPictureHeight = 105;
inline constexpr int kPictureBytes = kPictureWidth * kPictureHeight;  // 33,600
// The highest palette index the picture may use: 1..32 are its colours, 33 and 34 the text's.
inline constexpr uint8_t kPictureMaxIndex = 32;
// The picture's bottom row and its 14 rightmost columns stay black.
inline constexpr int kPictureLastInkRow = 103;
inline constexpr int kPictureFirstBlackColumn = 306;

inline constexpr int kGlyphCount = 38;  // codes 1..38
inline constexpr int kGlyphColumns = 7;
inline constexpr int kGlyphRows = 11;
inline constexpr int kGlyphBytes = kGlyphColumns * kGlyphRows;  // 77, stored column by column
inline constexpr int kFontBytes = kGlyphCount * kGlyphBytes;    // 2,926
inline constexpr uint8_t kBlankCode = 36;
inline constexpr uint8_t kShadeColour = 33;
inline constexpr uint8_t kFaceColour = 34;
// Glyphs with ink in their lowest row (row 10): the descenders of the built-in font.
inline constexpr int kDescenderCount = 4;

inline constexpr int kPageCount = 3;
inline constexpr int kLinesPerPage = 16;
inline constexpr int kCodesPerLine = 40;
inline constexpr int kPageTextBytes = kPageCount * kLinesPerPage * kCodesPerLine;  // 1,920

using PictureBytes = std::array<uint8_t, kPictureBytes>;
using FontBytes = std::array<uint8_t, kFontBytes>;
using PageTextBytes = std::array<uint8_t, kPageTextBytes>;
using GlyphAdvances = std::array<uint8_t, kGlyphCount + 1>;  // codes 0..38
inline constexpr int kPaletteBytes = 102;                    // indices 1..34, 6-bit
using PaletteBytes = std::array<uint8_t, kPaletteBytes>;

// Byte of glyph `code` (1..38), column `col`, row `row` within FontBytes.
inline constexpr int FontOffset(int code, int col, int row) {
  return kGlyphBytes * (code - 1) + kGlyphRows * col + row;
}

}  // namespace formats::intro
