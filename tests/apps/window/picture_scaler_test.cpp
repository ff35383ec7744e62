#include "apps/window/picture_scaler.h"

#include <gtest/gtest.h>

#include <random>

#include "apps/window/picture_path.h"
#include "host/look/golden_frames.h"

namespace {

using namespace apps::window;

TEST(SharpBilinearTapsTest, WholeMultiplesAreNearestAndSeamsBlendOnlyNeighbours) {
  // 3 x 320 = 960: every output column is a plain copy of column c / 3.
  const std::vector<LineTap> columns = SharpBilinearTaps(320, 960);
  for (int c = 0; c < 960; ++c) {
    EXPECT_EQ(columns[c], (LineTap{c / 3, 0})) << c;
  }

  // 720 rows from 200 (3.6 each): via 800 (4 each) filtered down to 720.
  const std::vector<LineTap> rows = SharpBilinearTaps(200, 720);
  int blended = 0;
  for (int r = 0; r < 720; ++r) {
    const LineTap t = rows[r];
    ASSERT_GE(t.first, 0);
    ASSERT_LT(t.first + (t.next_weight ? 1 : 0), 200);
    if (t.next_weight) ++blended;
    if (r > 0) {
      EXPECT_GE(t.first, rows[r - 1].first);
    }
  }
  // The centre of each source row's block is that row, unblended.
  for (int y = 0; y < 200; ++y) {
    const int centre = static_cast<int>((y + 0.5) * 3.6);
    EXPECT_EQ(rows[centre], (LineTap{y, 0})) << y;
  }
  // One seam per source row, each crossed by at most one output row.
  EXPECT_GT(blended, 0);
  EXPECT_LE(blended, 199);
  // Where the prescaled row 4y + 3 meets 4y + 4, output row r samples at 800 / 720 (r + 0.5):
  // row 3 samples 3.39, a third of the way from row 0's block into row 1's.
  EXPECT_EQ(rows[3], (LineTap{0, 100}));  // 0.39 * 256, rounded
}

TEST(BlendColoursTest, MixesEachChannelOnItsOwn) {
  EXPECT_EQ(BlendColours(0xFF000000u, 0xFFFFFFFFu, 128), 0xFF7F7F7Fu);
  EXPECT_EQ(BlendColours(0xFFFF0000u, 0xFF0000FFu, 64), 0xFFBF003Fu);
  EXPECT_EQ(BlendColours(0xFF102030u, 0xFF102030u, 200), 0xFF102030u);
}

// A window-sized buffer with a scaler drawing into it.
struct Screen {
  explicit Screen(Size window) : size(window), pixels(size_t(window.w) * window.h, 0xDEADBEEFu) {
    scaler.SetTarget(pixels.data(), window.w * 4, PictureRect(window));
  }
  std::vector<Rect> Draw(const std::vector<uint8_t>& indices,
                         const std::vector<uint32_t>& colours) {
    std::vector<Rect> changed;
    scaler.Draw(indices.data(), colours.data(), changed);
    return changed;
  }
  Size size;
  std::vector<uint32_t> pixels;
  PictureScaler scaler;
};

// The picture straight from the taps, pixel by pixel: what a full redraw must give.
std::vector<uint32_t> Reference(Size size, const std::vector<uint8_t>& indices,
                                const std::vector<uint32_t>& colours) {
  const Rect rect = PictureRect(size);
  const std::vector<LineTap> cols = SharpBilinearTaps(320, rect.w);
  const std::vector<LineTap> rows = SharpBilinearTaps(200, rect.h);
  auto source = [&](int x, int y) { return colours[indices[y * 320 + x]]; };
  auto wide = [&](int c, int y) {
    const LineTap t = cols[c];
    return t.next_weight ? BlendColours(source(t.first, y), source(t.first + 1, y), t.next_weight)
                         : source(t.first, y);
  };
  std::vector<uint32_t> out(size_t(size.w) * size.h, 0xDEADBEEFu);
  for (int r = 0; r < rect.h; ++r) {
    const LineTap t = rows[r];
    for (int c = 0; c < rect.w; ++c) {
      out[size_t(rect.y + r) * size.w + rect.x + c] =
          t.next_weight ? BlendColours(wide(c, t.first), wide(c, t.first + 1), t.next_weight)
                        : wide(c, t.first);
    }
  }
  return out;
}

// The show's kinds of change, in random order: a few pixels, a palette entry (the colour ring),
// a whole fade, a repeat of the same frame.
TEST(PictureScalerTest, RedrawingOnlyTheChangesGivesTheFullPictureAndReportsEveryChange) {
  for (const Size size : {Size{1024, 768}, Size{800, 600}, Size{1366, 768}, Size{333, 250}}) {
    std::mt19937 random(7);
    std::vector<uint8_t> indices(64000);
    std::vector<uint32_t> colours(256);
    for (auto& i : indices) i = static_cast<uint8_t>(random() % 64);
    for (auto& c : colours) c = 0xFF000000u | (random() & 0xFFFFFFu);
    Screen screen(size);
    const Rect rect = PictureRect(size);
    std::vector<Rect> changed = screen.Draw(indices, colours);
    ASSERT_EQ(screen.pixels, Reference(size, indices, colours));

    for (int step = 0; step < 60; ++step) {
      const std::vector<uint32_t> before = screen.pixels;
      switch (step % 4) {
        case 0:  // a sweep: a few pixels on many rows
          for (int k = 0; k < 40; ++k) indices[random() % 64000] = static_cast<uint8_t>(random());
          break;
        case 1:  // the ring: two entries used on a few rows only
          for (int x = 0; x < 320; ++x) indices[(random() % 3) * 320 + x] = 200;
          colours[200] = 0xFF000000u | (random() & 0xFFFFFFu);
          colours[201] = 0xFF000000u | (random() & 0xFFFFFFu);
          break;
        case 2:  // a fade step: every colour
          for (auto& c : colours) c = BlendColours(c, 0xFF000000u, 16);
          break;
        default:  // the same frame again
          break;
      }
      changed = screen.Draw(indices, colours);
      ASSERT_EQ(screen.pixels, Reference(size, indices, colours)) << size.w << " step " << step;
      if (step % 4 == 3) {
        EXPECT_TRUE(changed.empty());
      }
      // Every rewritten pixel lies in a reported rectangle inside the picture.
      std::vector<bool> covered(screen.pixels.size());
      for (const Rect& r : changed) {
        EXPECT_GE(r.x, rect.x);
        EXPECT_GE(r.y, rect.y);
        EXPECT_LE(r.x + r.w, rect.x + rect.w);
        EXPECT_LE(r.y + r.h, rect.y + rect.h);
        for (int y = r.y; y < r.y + r.h; ++y) {
          for (int x = r.x; x < r.x + r.w; ++x) covered[size_t(y) * size.w + x] = true;
        }
      }
      size_t uncovered = 0;
      for (size_t i = 0; i < before.size(); ++i) {
        if (before[i] != screen.pixels[i] && !covered[i]) ++uncovered;
      }
      EXPECT_EQ(uncovered, 0u) << size.w << " step " << step;
    }
  }
}

TEST(PictureScalerTest, TheColourRingRedrawsOnlyItsRows) {
  std::vector<uint8_t> indices(64000, 1);
  std::vector<uint32_t> colours(256, 0xFF204060u);
  for (int x = 0; x < 320; ++x) indices[x] = indices[199 * 320 + x] = 5;
  Screen screen({1024, 768});
  screen.Draw(indices, colours);
  colours[5] = 0xFFFFFFFFu;
  const std::vector<Rect> changed = screen.Draw(indices, colours);
  int pixels = 0;
  for (const Rect& r : changed) pixels += r.w * r.h;
  // Two source rows, 3.6 output rows each plus their seams, 960 wide.
  EXPECT_EQ(changed.size(), 2u);
  EXPECT_LE(pixels, 2 * 5 * 960);
  EXPECT_GE(pixels, 2 * 3 * 960);
}

TEST(PicturePathTest, TheCpuScalesUnderSoftwareRasterisersAndOnRequest) {
  EXPECT_EQ(ChoosePicturePath("opengl", true, "llvmpipe (LLVM 15.0.6, 256 bits)", ""),
            PicturePath::kCpu);
  EXPECT_EQ(ChoosePicturePath("opengles2", true, "softpipe", ""), PicturePath::kCpu);
  EXPECT_EQ(ChoosePicturePath("software", false, "", ""), PicturePath::kCpu);
  EXPECT_EQ(ChoosePicturePath("opengl", true, "AMD Radeon RX 6600 (radeonsi)", ""),
            PicturePath::kGpu);
  EXPECT_EQ(ChoosePicturePath("direct3d11", true, "", ""), PicturePath::kGpu);
  EXPECT_EQ(ChoosePicturePath("opengl", true, "llvmpipe", "gpu"), PicturePath::kGpu);
  EXPECT_EQ(ChoosePicturePath("opengl", true, "Mesa Intel UHD 620", "cpu"), PicturePath::kCpu);
}

// The window's CPU path in sharp pixels at 1600 x 1200 (every pixel a 5 x 6 block) is the golden
// the recorder and the page are held to.
TEST(PictureScalerTest, TheSharpGolden) {
  for (const auto& golden : test_support::kGoldenFrames) {
    if (golden.crt) continue;
    const Size size{golden.width, golden.height};
    Screen screen(size);
    const auto frame = test_support::ShowFrame(test_support::kGoldenRetrace);
    std::vector<Rect> changed;
    screen.scaler.Draw(frame->pixels, test_support::Colours(*frame).data(), changed);
    std::vector<uint8_t> rgb;
    for (const uint32_t p : screen.pixels) {
      rgb.insert(rgb.end(), {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                             static_cast<uint8_t>(p)});
    }
    EXPECT_EQ(test_support::GoldenDifference(golden, rgb, 0, 0, golden.height), 0) << golden.file;
  }
}

}  // namespace
