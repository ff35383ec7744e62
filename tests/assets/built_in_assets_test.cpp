// The converted built-in assets keep the properties their readers rely on without checking.
#include <gtest/gtest.h>

#include "assets/assets.h"
#include "assets/builtin_tables.h"

namespace {

// Glyphs are stored column by column, 11 rows to a column and 7 columns to a glyph, starting at
// code 1, so code 0 must not be passed. Code 38, column 6, row 10 gives 77 * 37 + 66 + 10 = 2925,
// the last byte of the font.
uint8_t FontPixel(int code, int col, int row) {
  return Font[77 * (code - 1) + 11 * col + row];
}

TEST(BuiltInAssets, HaveTheirFixedSizes) {
  EXPECT_EQ(sizeof Picture, 33600u);
  EXPECT_EQ(sizeof Font, 2926u);
  EXPECT_EQ(sizeof PageTexts, 1920u);
}

TEST(BuiltInPicture, UsesPictureColoursAndLeavesBottomRowAndRightColumnsBlack) {
  int inked = 0;
  for (int y = 0; y < 105; ++y) {
    for (int x = 0; x < 320; ++x) {
      const uint8_t v = Picture[320 * y + x];
      ASSERT_LE(v, 32) << x << "," << y;
      if (y == 104 || x >= 306) {
        ASSERT_EQ(v, 0) << x << "," << y;
      }
      inked += v != 0;
    }
  }
  // At least a quarter of the 33600 pixels, 8400, must be exceeded.
  EXPECT_GT(inked, 320 * 105 / 4) << "the picture is mostly empty";
}

TEST(BuiltInFont, InkKeepsToColoursColumnsAndRows) {
  int descenders = 0;
  for (int code = 1; code <= 38; ++code) {
    int first_col = -1, last_col = -1;
    bool row10 = false;
    for (int col = 0; col < 7; ++col) {
      for (int row = 0; row < 11; ++row) {
        const uint8_t p = FontPixel(code, col, row);
        ASSERT_TRUE(p == 0 || p == 33 || p == 34) << "code " << code;
        if (p == 0) continue;
        if (first_col < 0) first_col = col;
        last_col = col;
        row10 = row10 || row == 10;
      }
    }
    // The blank keeps first_col at -1, so it has to leave the loop before the ink checks below.
    if (code == 36) {
      EXPECT_EQ(first_col, -1) << "the blank has ink";
      continue;
    }
    EXPECT_EQ(first_col, 0) << "code " << code;
    // Ink starts at column 0 and the advance leaves one empty column after it: an advance of 8
    // means ink up to column 6.
    EXPECT_EQ(last_col, GlyphWidths[code] - 2) << "code " << code;
    EXPECT_EQ(GlyphWidths[code], builtin_tables::kGlyphWidths[code]) << "code " << code;
    descenders += row10;
  }
  EXPECT_EQ(descenders, 4);
}

TEST(BuiltInColours, AreThePictureAndTextColoursTheIntroIsMadeTo) {
  // 34 colours of three components each.
  for (int i = 0; i < 102; ++i) EXPECT_EQ(TargetPalette[i], builtin_tables::kTargetPalette[i]) << i;
  EXPECT_EQ(GlyphWidths[0], 0);
  EXPECT_EQ(GlyphWidths[36], 4);
}

TEST(BuiltInPages, HoldGlyphCodesInLinesThatFitTheScreen) {
  int glyphs_drawn = 0;
  for (int page = 0; page < 3; ++page) {
    int page_ink = 0;
    for (int line = 0; line < 16; ++line) {
      int width = 0;
      for (int c = 0; c < 40; ++c) {
        const uint8_t code = PageTexts[640 * page + 40 * line + c];
        // Asserted before the code is used as an index into GlyphWidths.
        ASSERT_LE(code, 38);
        width += GlyphWidths[code];
        // Fillers and blanks draw nothing, so a page made of them counts as empty.
        page_ink += code != 0 && code != 36;
      }
      EXPECT_LE(width, 320) << "page " << page + 1 << " line " << line + 1;
    }
    EXPECT_GT(page_ink, 0) << "page " << page + 1 << " is empty";
    glyphs_drawn += page_ink;
  }
  EXPECT_GT(glyphs_drawn, 100);
}

}  // namespace
