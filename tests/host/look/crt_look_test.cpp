#include "host/look/crt_look.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "host/look/crt_profile.h"
#include "host/look/golden_frames.h"
#include "host/look/look.h"

namespace {

using host::look::CrtLook;
using host::look::Look;
using host::look::Rect;
using test_support::kGoldenFrames;

std::vector<uint8_t> Rgb(const std::vector<uint32_t>& pixels) {
  std::vector<uint8_t> rgb(pixels.size() * 3);
  for (size_t i = 0; i < pixels.size(); ++i) {
    rgb[3 * i] = static_cast<uint8_t>(pixels[i] >> 16);
    rgb[3 * i + 1] = static_cast<uint8_t>(pixels[i] >> 8);
    rgb[3 * i + 2] = static_cast<uint8_t>(pixels[i]);
  }
  return rgb;
}

TEST(LookTest, CrtFromThreeScreenRowsAScanLineAndByName) {
  EXPECT_EQ(host::look::LookForRows(1199), Look::kSharp);
  EXPECT_EQ(host::look::LookForRows(1200), Look::kCrt);
  EXPECT_EQ(host::look::LookForRows(720), Look::kSharp);
  EXPECT_EQ(host::look::LookForRows(2160), Look::kCrt);
  EXPECT_EQ(host::look::ParseLook("crt"), Look::kCrt);
  EXPECT_EQ(host::look::ParseLook("sharp"), Look::kSharp);
  EXPECT_EQ(host::look::ParseLook("CRT"), std::nullopt);
}

// Drawn frame by frame from the show's start (each frame only where it changed) and drawn at once
// from the frame alone, the picture is the golden's, byte for byte.
TEST(CrtLookTest, TheGoldenFramesFromEveryChangeAndAtOnce) {
  for (const auto& golden : kGoldenFrames) {
    if (!golden.crt) continue;
    SCOPED_TRACE(golden.file);
    std::vector<uint32_t> step(static_cast<size_t>(golden.width) * golden.height, 0xFF000000u);
    CrtLook stepped;
    stepped.SetTarget(step.data(), golden.width, {0, 0, golden.width, golden.height});
    std::vector<Rect> changed;
    const auto frame =
        test_support::ShowFrame(test_support::kGoldenRetrace, [&](const pc::Snapshot& s) {
          stepped.Draw(s.pixels, test_support::Colours(s).data(), changed);
        });
    EXPECT_EQ(test_support::GoldenDifference(golden, Rgb(step), 0, 0, golden.height), 0);

    // Into a larger buffer, off its corner: the picture is the same, the rest untouched.
    const int pitch = golden.width + 10;
    std::vector<uint32_t> once(static_cast<size_t>(pitch) * (golden.height + 3), 0x12345678u);
    CrtLook fresh;
    fresh.SetTarget(once.data(), pitch, {7, 2, golden.width, golden.height});
    changed.clear();
    fresh.Draw(frame->pixels, test_support::Colours(*frame).data(), changed);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0], (Rect{7, 2, golden.width, golden.height}));
    std::vector<uint32_t> inside(step.size());
    for (int y = 0; y < golden.height; ++y) {
      std::copy_n(&once[static_cast<size_t>(y + 2) * pitch + 7], golden.width,
                  &inside[static_cast<size_t>(y) * golden.width]);
    }
    EXPECT_EQ(inside, step);
    EXPECT_EQ(std::count(once.begin(), once.end(), 0x12345678u),
              static_cast<long>(once.size() - step.size()));
  }
}

// What a change costs: a still picture redraws nothing, one pixel a small patch around it (the
// beam's spread and the neighbouring scan lines), a colour the rows that use it.
TEST(CrtLookTest, RedrawsOnlyAroundWhatChanged) {
  constexpr int kW = 1600, kH = 1200;
  std::vector<uint32_t> pixels(static_cast<size_t>(kW) * kH);
  CrtLook look;
  look.SetTarget(pixels.data(), kW, {0, 0, kW, kH});
  std::vector<uint8_t> indices(64000, 1);
  for (int x = 0; x < 320; ++x) indices[100 * 320 + x] = 2;  // row 100 alone uses colour 2
  std::vector<uint32_t> colours(256, 0xFF000000u);
  colours[1] = 0xFF406080u;
  colours[2] = 0xFFFFFFFFu;
  std::vector<Rect> changed;
  look.Draw(indices.data(), colours.data(), changed);
  const std::vector<uint32_t> first = pixels;

  changed.clear();
  look.Draw(indices.data(), colours.data(), changed);
  EXPECT_TRUE(changed.empty());
  EXPECT_EQ(pixels, first);

  indices[50 * 320 + 160] = 2;
  changed.clear();
  look.Draw(indices.data(), colours.data(), changed);
  ASSERT_EQ(changed.size(), 1u);
  const Rect patch = changed[0];
  // Picture pixel (160, 50) is screen columns 800..804 and rows 300..305.
  EXPECT_LE(patch.x, 800);
  EXPECT_GE(patch.x + patch.w, 805);
  EXPECT_LE(patch.y, 300);
  EXPECT_GE(patch.y + patch.h, 306);
  EXPECT_LE(patch.w, 3 * 5 + 2);
  EXPECT_LE(patch.h, 6 + 2 * 3);  // and the rows of the lines next to its two
  // Nothing outside the patch moved.
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const bool inside =
          x >= patch.x && x < patch.x + patch.w && y >= patch.y && y < patch.y + patch.h;
      if (inside) continue;
      ASSERT_EQ(pixels[size_t(y) * kW + x], first[size_t(y) * kW + x]) << x << "," << y;
    }
  }
  // The same picture drawn at once is the same.
  std::vector<uint32_t> fresh_pixels(pixels.size());
  CrtLook fresh;
  fresh.SetTarget(fresh_pixels.data(), kW, {0, 0, kW, kH});
  std::vector<Rect> ignored;
  fresh.Draw(indices.data(), colours.data(), ignored);
  EXPECT_EQ(fresh_pixels, pixels);

  colours[2] = 0xFF00FF00u;
  changed.clear();
  look.Draw(indices.data(), colours.data(), changed);
  int rows = 0;
  for (const Rect& r : changed) {
    rows += r.h;
    EXPECT_GE(r.y, 300 - 3);
    EXPECT_LE(r.y + r.h, 606 + 3);
  }
  EXPECT_GE(rows, 12);  // row 100's six and pixel (160, 50)'s
}

// The show's kinds of change in random order (a few pixels, the colour ring's rows, a fade, the
// same frame again), at sizes of every kind: drawing only the changes gives what drawing the
// picture at once gives, and every pixel rewritten lies in a reported rectangle.
TEST(CrtLookTest, RedrawingOnlyTheChangesGivesTheWholePicture) {
  for (const Rect place : {Rect{0, 0, 1600, 1200}, Rect{3, 1, 1000, 750}, Rect{0, 0, 333, 250},
                           Rect{10, 5, 1920, 1440}}) {
    SCOPED_TRACE(place.w);
    const int pitch = place.x + place.w + 4, rows = place.y + place.h + 2;
    std::mt19937 random(11);
    std::vector<uint8_t> indices(64000);
    std::vector<uint32_t> colours(256);
    for (auto& i : indices) i = static_cast<uint8_t>(random() % 8 * 8);  // runs and edges
    for (int k = 0; k < 64000; k += 1 + static_cast<int>(random() % 9)) indices[k] = indices[k / 2];
    for (auto& c : colours) c = 0xFF000000u | (random() & 0xFFFFFFu);
    std::vector<uint32_t> screen(static_cast<size_t>(pitch) * rows, 0xFF000000u);
    CrtLook look;
    look.SetTarget(screen.data(), pitch, place);
    std::vector<Rect> changed;
    look.Draw(indices.data(), colours.data(), changed);
    for (int step = 0; step < 24; ++step) {
      const std::vector<uint32_t> before = screen;
      switch (step % 4) {
        case 0:
          for (int k = 0; k < 40; ++k) indices[random() % 64000] = static_cast<uint8_t>(random());
          break;
        case 1:
          for (int x = 0; x < 320; ++x) indices[(197 + random() % 3) * 320 + x] = 200;
          colours[200] = 0xFF000000u | (random() & 0xFFFFFFu);
          break;
        case 2:
          for (auto& c : colours) c = 0xFF000000u | ((c & 0xFEFEFEu) >> 1);
          break;
        default:
          break;
      }
      changed.clear();
      look.Draw(indices.data(), colours.data(), changed);
      std::vector<uint32_t> fresh_screen(screen.size(), 0xFF000000u);
      CrtLook fresh;
      fresh.SetTarget(fresh_screen.data(), pitch, place);
      std::vector<Rect> all;
      fresh.Draw(indices.data(), colours.data(), all);
      ASSERT_EQ(screen, fresh_screen) << "step " << step;
      if (step % 4 == 3) {
        EXPECT_TRUE(changed.empty());
      }
      std::vector<bool> covered(screen.size());
      for (const Rect& r : changed) {
        EXPECT_GE(r.x, place.x);
        EXPECT_GE(r.y, place.y);
        EXPECT_LE(r.x + r.w, place.x + place.w);
        EXPECT_LE(r.y + r.h, place.y + place.h);
        for (int y = r.y; y < r.y + r.h; ++y)
          for (int x = r.x; x < r.x + r.w; ++x) covered[size_t(y) * pitch + x] = true;
      }
      for (size_t i = 0; i < screen.size(); ++i) {
        if (screen[i] == before[i]) continue;
        ASSERT_TRUE(covered[i]) << "step " << step << " pixel " << i;
      }
    }
  }
}

// The beam's profile: a screen of one colour gives the colour's light on average (the line's
// light is spread, never lost), dark lines are thin with a gap between them, bright ones wide.
TEST(CrtProfileTest, LightIsKeptAndBrightLinesAreWider) {
  for (const int height : {1200, 1440, 1080, 2160}) {
    SCOPED_TRACE(height);
    const host::look::CrtRowProfile profile = host::look::CrtRowTaps(height);
    ASSERT_EQ(profile.taps.size(), size_t(height));
    // Away from the top and bottom edges.
    const int from = height / 4, to = 3 * height / 4;
    for (const int value : {40, 128, 255}) {
      double total = 0;
      for (int y = from; y < to; ++y) {
        const auto& tap = profile.taps[size_t(y)];
        for (int t = 0; t < tap.rows; ++t) total += profile.tables[size_t(tap.table[t])][value];
      }
      const double mean = total / (to - from);
      const double expected = std::pow(value / 255.0, 2.4) * host::look::kLightOne;
      EXPECT_NEAR(mean, expected, expected * 0.01 + 1) << value;
    }
  }
  // At 1200 rows each line has three: its middle row and the two at its edges.
  const host::look::CrtRowProfile profile = host::look::CrtRowTaps(1200);
  auto light = [&](int y, int value) {
    const auto& tap = profile.taps[size_t(y)];
    int sum = 0;
    for (int t = 0; t < tap.rows; ++t) sum += profile.tables[size_t(tap.table[t])][value];
    return sum;
  };
  const double dark_edge = double(light(600, 60)) / light(601, 60);
  const double bright_edge = double(light(600, 255)) / light(601, 255);
  EXPECT_LT(dark_edge, 0.35);
  EXPECT_GT(bright_edge, 0.6);
}

TEST(CrtProfileTest, ColumnsSpreadOverTheirNeighboursAndKeepTheirLight) {
  const auto taps = host::look::CrtColumnTaps(1600);
  for (int x = 0; x < 1600; ++x) {
    const auto& t = taps[size_t(x)];
    EXPECT_EQ(t.first + 1, x / 5) << x;
    const int sum = t.weight[0] + t.weight[1] + t.weight[2];
    if (x >= 5 && x < 1595) {
      EXPECT_EQ(sum, 256) << x;
    }
    // The middle of a pixel is nearly all its own.
    if (x % 5 == 2) {
      EXPECT_GT(t.weight[1], 224) << x;
    }
  }
  // Past the picture's edges is black.
  EXPECT_EQ(taps[0].weight[0], 0);
  EXPECT_EQ(taps[1599].weight[2], 0);
}

}  // namespace
