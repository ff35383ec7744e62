#include <gtest/gtest.h>

#include "apps/window/picture_layout.h"

namespace {

using namespace apps::window;

TEST(PictureLayoutTest, FourToThreeCentredIntegerWhenLargeEnough) {
  struct Case {
    Size window;
    Rect picture;
  };
  const Case cases[] = {
      {{960, 720}, {0, 0, 960, 720}},        // the first windowed size: 3x
      {{1024, 768}, {32, 24, 960, 720}},     // 3x fills 94 % of the width: sharp whole pixels
      {{1920, 1080}, {320, 60, 1280, 960}},  // 4x, 89 % of the 1440 a free fit would take
      {{1600, 1200}, {0, 0, 1600, 1200}},    // 5x: every pixel a 5 x 6 block
      {{600, 450}, {0, 0, 600, 450}},        // 1x would be 53 %: a free 4:3 fit instead
      {{500, 2000}, {0, 812, 500, 375}},     // 1x would be 64 %
      {{1000, 400}, {233, 0, 533, 399}},     // wide: pillar-boxed
      {{400, 1000}, {40, 380, 320, 240}},    // tall: 1x, exactly 80 % of the width
      {{0, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const Rect r = PictureRect(c.window);
    EXPECT_EQ(r, c.picture) << c.window.w << "x" << c.window.h << " gave " << r.x << "," << r.y
                            << " " << r.w << "x" << r.h;
  }
}

TEST(PictureLayoutTest, PrescaleIsTheSmallestWholeMultipleThatCovers) {
  EXPECT_EQ(PrescaleSize({960, 720}), (Size{960, 800}));
  EXPECT_EQ(PrescaleSize({1600, 1200}), (Size{1600, 1200}));
  EXPECT_EQ(PrescaleSize({600, 450}), (Size{640, 600}));
  EXPECT_EQ(PrescaleSize({320, 240}), (Size{320, 400}));
  EXPECT_EQ(PrescaleSize({100, 75}), (Size{320, 200}));
}

// The CRT look wherever the full 4:3 fit has at least 3 screen rows for each of the 400 scan
// lines, and then the whole fit; sharp below, with its whole scales; the asked one always.
TEST(PictureLayoutTest, TheLookByTheRowsEachScanLineGets) {
  using host::look::Look;
  struct Case {
    Size window;
    Look look;
    Rect picture;
  };
  const Case cases[] = {
      {{1600, 1200}, Look::kCrt, {0, 0, 1600, 1200}},
      {{1920, 1200}, Look::kCrt, {160, 0, 1600, 1200}},
      {{2560, 1440}, Look::kCrt, {320, 0, 1920, 1440}},
      {{3840, 2160}, Look::kCrt, {480, 0, 2880, 2160}},
      {{1920, 1080}, Look::kSharp, {320, 60, 1280, 960}},  // 2.7 rows a line
      {{1024, 768}, Look::kSharp, {32, 24, 960, 720}},
      {{1599, 1200}, Look::kSharp, {159, 120, 1280, 960}},  // a fit of 1199 rows: one short
  };
  for (const Case& c : cases) {
    const Look look = LookFor(std::nullopt, c.window);
    EXPECT_EQ(look, c.look) << c.window.w << "x" << c.window.h;
    EXPECT_EQ(LookRect(look, c.window), c.picture) << c.window.w << "x" << c.window.h;
  }
  EXPECT_EQ(LookFor(Look::kSharp, {1600, 1200}), Look::kSharp);
  EXPECT_EQ(LookFor(Look::kCrt, {640, 480}), Look::kCrt);
}

}  // namespace
