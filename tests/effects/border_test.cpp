// The border wipe grows the top bar from the left and the bottom bar, turned half a turn, from
// the right, 10 columns a tick.
#include <gtest/gtest.h>

#include "assets/assets.h"
#include "display/display.h"
#include "effects/border.h"
#include "support/show_capture.h"

namespace {

using show_test::Frames;

// Compares both bars with BorderBar in one pass. Pixel (c, r) of the top bar must reappear at (319
// - c, 199 - r), so c = 0, r = 1 is checked at offsets 320 and 320 * 198 + 319.
void ExpectBarsDrawnUpTo(const show_test::Frame& f, int columns, const char* when) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 320; ++c) {
      const uint8_t bar = c < columns ? BorderBar[320 * r + c] : 0;
      ASSERT_EQ(f.pixels[320 * r + c], bar) << when << " top " << c << "," << r;
      ASSERT_EQ(f.pixels[320 * (199 - r) + 319 - c], bar) << when << " bottom " << c << "," << r;
    }
  }
  for (int i = 320 * 3; i < 320 * 197; ++i) ASSERT_EQ(f.pixels[i], 0) << when;
}

TEST(Border, AfterStepKTheFirst10KPlus10ColumnsOfEachBarAreDrawn) {
  pc::Machine m;
  show_test::RunCapturing(
      +[] {
        SetVideoMode(0x13);
        WipeBorderIn();
        WipeBorderOut();
      },
      m);
  EXPECT_EQ(m.RetraceCount(), 128u);
  for (int k = 0; k < 32; ++k) {
    // A step lasts two retraces, so frame 2k + 1 shows step k complete: k = 31 reads frame 63 with
    // all 320 columns drawn.
    ExpectBarsDrawnUpTo(Frames()[2 * k + 1], 10 * k + 10, "in");
  }
}

TEST(Border, TheOutWipeClearsAlongTheSamePath) {
  pc::Machine m;
  show_test::RunCapturing(
      +[] {
        SetVideoMode(0x13);
        WipeBorderIn();
        WipeBorderOut();
      },
      m);
  for (int k = 0; k < 32; ++k) {
    // The wipe in takes the first 64 frames, so step k of the wipe out is seen in frame 64 + 2k +
    // 1.
    const show_test::Frame& f = Frames()[64 + 2 * k + 1];
    for (int c = 0; c < 320; ++c) {
      const uint8_t expected = c < 10 * k + 10 ? 0 : BorderBar[320 + c];
      ASSERT_EQ(f.pixels[320 * 1 + c], expected) << k << " " << c;
      ASSERT_EQ(f.pixels[320 * 198 + 319 - c], expected) << k << " " << c;
    }
  }
  // Both ends of the bottom bar's middle row.
  EXPECT_EQ(Frames()[63].pixels[320 * 198 + 0], 79);
  // Column 319 is where the turned bar begins, so it shows BorderBar[320].
  EXPECT_EQ(Frames()[63].pixels[320 * 198 + 319], 48);
}

}  // namespace
