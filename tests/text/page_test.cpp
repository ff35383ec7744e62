// Glyph placement, transparency and the centring of every line of the built-in pages.
#include <gtest/gtest.h>

#include "assets/assets.h"
#include "display/display.h"
#include "driver/main_sequence.h"
#include "pc/machine.h"
#include "text/page.h"

namespace {

constexpr uint8_t kBackground = 5;
uint8_t frame[64000];

void CopyPageBufferOut() {
  for (uint16_t i = 0; i < 64000; ++i) frame[i] = FarReadByte(PageBuffer, i);
}

void WithPageBuffer(void (*draw)()) {
  static void (*body)();
  body = draw;
  pc::Machine m;
  m.Run(+[] {
    PageBuffer = HeapObtain(FrameBytes);
    FillFar(PageBuffer, FrameBytes, kBackground);
    body();
    CopyPageBufferOut();
  });
}

TEST(Glyph, PixelsLandColumnByColumnAndZeroIsTransparent) {
  for (uint8_t code = 1; code <= 38; ++code) {
    static uint8_t drawn;
    drawn = code;
    WithPageBuffer(+[] { DrawGlyph(drawn, 100, 50); });
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        uint8_t expected = kBackground;
        const int col = x - 100, row = y - 50;
        if (col >= 0 && col < 7 && row >= 0 && row < 11 && code != 36) {
          const uint8_t p = Font[77 * (code - 1) + 11 * col + row];
          if (p != 0) expected = p;
        }
        ASSERT_EQ(frame[320 * y + x], expected) << "code " << int(code) << " at " << x << "," << y;
      }
    }
  }
}

TEST(Glyph, FillerAndBlankDrawNothing) {
  WithPageBuffer(+[] {
    DrawGlyph(0, 10, 10);
    DrawGlyph(36, 20, 10);
  });
  for (uint8_t p : frame) ASSERT_EQ(p, kBackground);
}

// Each line of each built-in page: its ink lies in x .. x + w - 1 with x = 160 - w / 2, on rows
// 12 l - 7 .. 12 l + 3, and a line whose first code draws starts its ink exactly at x.
TEST(Page, EveryLineIsCentredByTheSumOfItsAdvances) {
  for (uint8_t page = 1; page <= 3; ++page) {
    static uint8_t shown;
    shown = page;
    WithPageBuffer(+[] { DrawPage(shown); });
    for (int line = 1; line <= 16; ++line) {
      const uint8_t* codes = &PageTexts[640 * (page - 1) + 40 * (line - 1)];
      int w = 0;
      for (int c = 0; c < 40; ++c) w += GlyphWidths[codes[c]];
      const int x = 160 - w / 2;
      int first_ink = -1, last_ink = -1;
      for (int y = 12 * line - 7; y <= 12 * line + 3; ++y) {
        for (int px = 0; px < 320; ++px) {
          if (frame[320 * y + px] == kBackground) continue;
          if (first_ink < 0 || px < first_ink) first_ink = px;
          last_ink = std::max(last_ink, px);
        }
      }
      if (first_ink < 0) continue;  // an empty line
      EXPECT_GE(first_ink, x) << "page " << int(page) << " line " << line;
      EXPECT_LE(last_ink, x + w - 1) << "page " << int(page) << " line " << line;
      int first_code = 0;
      while (first_code < 40 && codes[first_code] == 0) ++first_code;
      if (first_code < 40 && codes[first_code] != 36) {
        EXPECT_EQ(first_ink, x) << "page " << int(page) << " line " << line;
      }
    }
    // Nothing is drawn on row 4 or above, nor below row 195.
    for (int i = 0; i < 320 * 5; ++i) ASSERT_EQ(frame[i], kBackground);
    for (int i = 320 * 196; i < 64000; ++i) ASSERT_EQ(frame[i], kBackground);
  }
}

}  // namespace
