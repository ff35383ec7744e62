#include "text/page.h"

#include "assets/assets.h"
#include "display/display.h"
#include "driver/main_sequence.h"

static constexpr uint8_t FillerCode = 0;
static constexpr uint8_t BlankCode = 36;
static constexpr uint8_t GlyphColumns = 7;
static constexpr uint8_t GlyphRows = 11;
static constexpr uint8_t GlyphBytes = 77;
static constexpr uint8_t LinesPerPage = 16;
static constexpr uint8_t CodesPerLine = 40;
static constexpr uint16_t CodesPerPage = 640;
static constexpr uint16_t CentreColumn = 160;

// The font is stored column by column; pixel value 0 is transparent. No clipping: the caller
// keeps glyphs inside the frame.
void DrawGlyph(uint8_t code, uint16_t x, uint16_t y) {
  if (code == FillerCode || code == BlankCode) return;
  const uint8_t* glyph = &Font[GlyphBytes * (code - 1)];
  for (uint8_t row = 0; row < GlyphRows; ++row) {
    for (uint8_t col = 0; col < GlyphColumns; ++col) {
      const uint8_t p = glyph[GlyphRows * col + row];
      if (p != 0) FarWriteByte(PageBuffer, FrameWidth * (y + row) + x + col, p);
    }
  }
}

// Each line is centred by the sum of its codes' advances; line l has its top on row 12 l - 7.
void DrawPage(uint8_t page) {
  const uint8_t* text = &PageTexts[CodesPerPage * (page - 1)];
  for (uint8_t line = 1; line <= LinesPerPage; ++line) {
    const uint8_t* codes = &text[CodesPerLine * (line - 1)];
    uint16_t width = 0;
    for (uint8_t position = 0; position < CodesPerLine; ++position) {
      width = width + GlyphWidths[codes[position]];
    }
    uint16_t x = CentreColumn - width / 2;
    const uint16_t y = 12 * line - 7;
    for (uint8_t position = 0; position < CodesPerLine; ++position) {
      const uint8_t code = codes[position];
      DrawGlyph(code, x, y);
      x = x + GlyphWidths[code];
    }
  }
}
