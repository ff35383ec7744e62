#include "host/video/sharp_scaler.h"

#include <gtest/gtest.h>

#include "host/console/progress_bar.h"

namespace {

using host::video::SharpBilinearTaps;
using host::video::SharpScaler;

TEST(SharpScalerTest, WholeMultiplesAreSolidBlocks) {
  // 320 -> 1600 is 5 columns a pixel, 200 -> 1200 six rows.
  const auto columns = SharpBilinearTaps(320, 1600);
  for (int o = 0; o < 1600; ++o) {
    EXPECT_EQ(columns[o].first, o / 5);
    EXPECT_EQ(columns[o].weight, 0);
  }
  const auto rows = SharpBilinearTaps(200, 1200);
  for (int o = 0; o < 1200; ++o) EXPECT_EQ(rows[o].first, o / 6);
}

TEST(SharpScalerTest, OtherSizesBlendOnlyAtTheSeamsAndKeepEveryPixelsCentre) {
  for (const int out : {240, 480, 720, 1080}) {
    const auto taps = SharpBilinearTaps(200, out);
    int blended = 0;
    for (int o = 0; o < out; ++o) {
      if (taps[o].weight != 0) {
        ++blended;
        EXPECT_EQ(taps[o].second, taps[o].first + 1) << out << " " << o;
      }
      // The output pixel at a source row's centre shows that row alone.
      const int source = static_cast<int>((o + 0.5) * 200 / out);
      if (taps[o].weight == 0) {
        EXPECT_EQ(taps[o].first, source) << out << " " << o;
      }
    }
    // At most one seam pixel per source row.
    EXPECT_LE(blended, 200) << out;
    EXPECT_GT(blended, 0) << out;
  }
}

TEST(SharpScalerTest, ScalesACheckerboard) {
  std::vector<uint8_t> source(320 * 200 * 3);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      for (int c = 0; c < 3; ++c) source[(y * 320 + x) * 3 + c] = ((x + y) % 2) ? 255 : c * 40;
  std::vector<uint8_t> out(640 * 480 * 3);
  SharpScaler(320, 200, 640, 480).Scale(source.data(), out.data());
  int grey = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const uint8_t v = out[(y * 640 + x) * 3];
      if (v != 0 && v != 255) ++grey;
    }
  }
  // Columns are exact doubles, so only rows blend: at most one seam row per source row.
  EXPECT_GT(grey, 0);
  EXPECT_LE(grey, 200 * 640);
  // Pixel (10, 20) -> its block's centre.
  const int x = 21, y = static_cast<int>(20.5 * 2.4);
  EXPECT_EQ(out[(y * 640 + x) * 3 + 0], 0);
  EXPECT_EQ(out[(y * 640 + x) * 3 + 2], 80);
}

TEST(ProgressLineTest, PercentSpeedAndTimeLeft) {
  EXPECT_EQ(host::console::ProgressLine(0.5, 15, 0.1, 10),
            "[#####.....]  50%  150.0x real time  0:00 left");
  EXPECT_EQ(host::console::ProgressLine(0.05, 30, 10, 4), "[....]   5%  3.0x real time  3:10 left");
  EXPECT_EQ(host::console::ProgressLine(0, 0, 0, 4), "[....]   0%");
}

}  // namespace
