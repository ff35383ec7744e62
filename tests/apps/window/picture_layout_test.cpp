#include <gtest/gtest.h>

#include "apps/window/picture_layout.h"

namespace {

using namespace host::window;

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

}  // namespace
