// The two ways of writing a video picture (straight from the palette at whole multiples, through
// the sharp scaler otherwise) and their colours.
#include "host/video/picture_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <tuple>
#include <vector>

#include "host/image/frame_image.h"
#include "host/video/bt709.h"
#include "host/video/picture_changes.h"
#include "host/video/sharp_scaler.h"

namespace {

using host::video::PicturePlanes;
using host::video::PixelLayout;
using host::video::SourceRows;

// A picture's planes in plain memory, with strides wider than a row as FFmpeg's are.
struct Picture {
  Picture(PixelLayout layout, int width, int height) {
    const int bytes = layout == PixelLayout::kBgrx ? 4 : layout == PixelLayout::kRgb ? 3 : 1;
    const int planes = layout == PixelLayout::kYuv420 ? 3 : 1;
    for (int p = 0; p < planes; ++p) {
      const int w = p ? width / 2 : width * bytes, h = p ? height / 2 : height;
      strides[p] = w + 32;
      data[p].assign(static_cast<size_t>(strides[p]) * h, 0xEE);
      rows[p] = h;
      widths[p] = w;
    }
  }
  PicturePlanes Planes() {
    PicturePlanes planes;
    for (int p = 0; p < 3; ++p) {
      planes.data[p] = data[p].empty() ? nullptr : data[p].data();
      planes.stride[p] = strides[p];
    }
    return planes;
  }
  // The visible bytes only.
  std::vector<uint8_t> Visible() const {
    std::vector<uint8_t> out;
    for (int p = 0; p < 3; ++p) {
      for (int y = 0; y < rows[p]; ++y) {
        const auto row = data[p].begin() + static_cast<ptrdiff_t>(y) * strides[p];
        out.insert(out.end(), row, row + widths[p]);
      }
    }
    return out;
  }
  std::vector<uint8_t> data[3];
  int strides[3] = {}, rows[3] = {}, widths[3] = {};
};

std::unique_ptr<pc::Snapshot> RandomSnapshot(std::mt19937& random) {
  auto s = std::make_unique<pc::Snapshot>();
  for (auto& colour : s->palette) {
    for (uint8_t& c : colour) c = static_cast<uint8_t>(random() % 64);
  }
  for (uint8_t& p : s->pixels) p = static_cast<uint8_t>(random() % 256);
  return s;
}

SourceRows AllRows() {
  return SourceRows().set();
}

TEST(Bt709Test, PrimariesGreysAndAColourRoundAsTheFormulaDoes) {
  struct Case {
    int r, g, b;
    int y, u, v;  // 16 + 219 E'y, 128 + 224 E'cb, 128 + 224 E'cr, rounded
  } const cases[] = {
      {0, 0, 0, 16, 128, 128},      {255, 255, 255, 235, 128, 128}, {128, 128, 128, 126, 128, 128},
      {255, 0, 0, 63, 102, 240},    {0, 255, 0, 173, 42, 26},       {0, 0, 255, 32, 240, 118},
      {128, 64, 200, 91, 181, 151},
  };
  namespace bt709 = host::video::bt709;
  for (const Case& c : cases) {
    EXPECT_EQ(bt709::Luma(c.r, c.g, c.b), c.y) << c.r << " " << c.g << " " << c.b;
    EXPECT_EQ(bt709::ChromaFromSumOfFour(4 * bt709::ChromaU(c.r, c.g, c.b)), c.u) << c.r;
    EXPECT_EQ(bt709::ChromaFromSumOfFour(4 * bt709::ChromaV(c.r, c.g, c.b)), c.v) << c.r;
  }
  // A sample over two colours is their mean: red and blue side by side.
  EXPECT_EQ(
      bt709::ChromaFromSumOfFour(2 * bt709::ChromaU(255, 0, 0) + 2 * bt709::ChromaU(0, 0, 255)),
      171);  // 128 + 224 (-0.1146 + 0.5) / 2 = 171.2
}

// At whole multiples (odd factors too, where chroma samples straddle two source pixels across
// and down) the block writer gives exactly the bytes of the sharp scaler and the conversion.
TEST(PictureWriterTest, BlockWriterMatchesTheScaledPathInEveryLayout) {
  std::mt19937 random(7);
  const auto snapshot = RandomSnapshot(random);
  const struct { int width, height; } sizes[] = {{1600, 1200}, {3200, 2400}};
  for (const PixelLayout layout : {PixelLayout::kYuv420, PixelLayout::kBgrx, PixelLayout::kRgb}) {
    for (const auto& size : sizes) {
      ASSERT_TRUE(host::video::IsWholeBlockSize(size.width, size.height));
      Picture direct(layout, size.width, size.height), scaled(layout, size.width, size.height);
      host::video::MakeBlockWriter(layout, size.width, size.height)
          ->Write(*snapshot, AllRows(), direct.Planes());
      host::video::MakeScaledWriter(layout, size.width, size.height)
          ->Write(*snapshot, AllRows(), scaled.Planes());
      EXPECT_TRUE(direct.Visible() == scaled.Visible())
          << static_cast<int>(layout) << " " << size.width << "x" << size.height;
    }
  }
}

// Other sizes blend the seams between blocks: the chosen writer is the sharp scaler's.
TEST(PictureWriterTest, OtherSizesGoThroughTheSharpScaler) {
  auto snapshot = std::make_unique<pc::Snapshot>();
  for (int i = 0; i < 64000; ++i) snapshot->pixels[i] = static_cast<uint8_t>((i + i / 320) % 2);
  snapshot->palette[1][0] = snapshot->palette[1][1] = snapshot->palette[1][2] = 63;
  const struct { int width, height; } sizes[] = {{1280, 960}, {640, 480}, {1920, 1440}};
  for (const auto& size : sizes) {
    ASSERT_FALSE(host::video::IsWholeBlockSize(size.width, size.height));
    Picture chosen(PixelLayout::kRgb, size.width, size.height);
    host::video::MakePictureWriter(PixelLayout::kRgb, size.width, size.height)
        ->Write(*snapshot, AllRows(), chosen.Planes());
    std::vector<uint8_t> expected(static_cast<size_t>(size.width) * size.height * 3);
    host::video::SharpScaler(320, 200, size.width, size.height)
        .Scale(host::image::SnapshotToRgb(*snapshot).data(), expected.data());
    EXPECT_TRUE(chosen.Visible() == expected) << size.width << "x" << size.height;
    int blended = 0;
    for (const uint8_t v : expected) blended += v != 0 && v != 255;
    EXPECT_GT(blended, 0) << size.width << "x" << size.height;
  }
}

// A frame of another shape shows the 4:3 picture at its full height (or width) with black bars
// beside it (or above and below), pixels square: 1280 x 720 holds it at 960 x 720, centred.
TEST(PictureWriterTest, OtherShapesGetBlackBarsAndSquarePixels) {
  auto snapshot = std::make_unique<pc::Snapshot>();
  for (uint8_t& p : snapshot->pixels) p = 1;
  snapshot->palette[1][0] = snapshot->palette[1][1] = snapshot->palette[1][2] = 63;
  const struct {
    int width, height;
    host::video::PictureRect area;
  } cases[] = {{1280, 720, {160, 0, 960, 720}},
               {1920, 1080, {240, 0, 1440, 1080}},
               {640, 400, {52, 0, 534, 400}},
               {1200, 1200, {0, 150, 1200, 900}}};
  for (const auto& c : cases) {
    const host::video::PictureRect area = host::video::PictureArea(c.width, c.height);
    EXPECT_EQ(area.x, c.area.x) << c.width;
    EXPECT_EQ(area.y, c.area.y) << c.width;
    EXPECT_EQ(area.width, c.area.width) << c.width;
    EXPECT_EQ(area.height, c.area.height) << c.width;
    // Square pixels: the picture's own shape is 4:3 to the pixel (within the even rounding).
    EXPECT_NEAR(area.width * 3.0 / (area.height * 4.0), 1.0, 2.0 / area.width) << c.width;
    Picture frame(PixelLayout::kRgb, c.width, c.height);
    host::video::MakePictureWriter(PixelLayout::kRgb, c.width, c.height)
        ->Write(*snapshot, AllRows(), frame.Planes());
    const std::vector<uint8_t> rgb = frame.Visible();
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const bool inside =
            x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
        const uint8_t v = rgb[(static_cast<size_t>(y) * c.width + x) * 3];
        if (inside ? v != 255 : v != 0) {
          ADD_FAILURE() << c.width << "x" << c.height << " at " << x << "," << y << ": " << int{v};
          return;
        }
      }
    }
  }
}

// A buffer that held an older picture, brought up to date with the rows changed since, is the
// same as one written afresh: pixels changed in a few rows, palette entries in use and not, all
// at once; three buffers in turn, as the encoder's slots are. In sharp pixels and in the CRT look,
// whose rows reach into the next picture row's.
TEST(PictureWriterTest, RewritingChangedRowsGivesTheFreshPicture) {
  std::mt19937 random(11);
  for (const auto& [width, height, crt] :
       {std::tuple{1600, 1200, false}, std::tuple{960, 600, false}, std::tuple{1600, 1200, true},
        std::tuple{960, 600, true}}) {
    SCOPED_TRACE(crt ? "crt" : "sharp");
    auto snapshot = RandomSnapshot(random);
    for (int i = 0; i < 64000; ++i) snapshot->pixels[i] %= 200;  // 200..255 unused for now
    const auto make = crt ? host::video::MakeCrtWriter : host::video::MakeBlockWriter;
    const auto writer = make(PixelLayout::kYuv420, width, height);
    const auto fresh_writer = make(PixelLayout::kYuv420, width, height);
    host::video::PictureChanges changes;
    std::vector<Picture> slots(3, Picture(PixelLayout::kYuv420, width, height));
    std::vector<uint64_t> held(3, 0);
    for (int frame = 0; frame < 60; ++frame) {
      switch (frame % 5) {
        case 0:  // a few rows, one of them the last
          for (const int y : {static_cast<int>(random() % 200), 199}) {
            snapshot->pixels[y * 320 + random() % 320] = static_cast<uint8_t>(random() % 200);
          }
          break;
        case 1:                                                  // a colour in use
          snapshot->palette[random() % 200][random() % 3] ^= 1;  // always another value
          break;
        case 2:  // a colour nobody uses: nothing changes
          snapshot->palette[200 + random() % 56][0] ^= 1;
          break;
        case 3:  // one odd row, whose chroma at 3 x 3 is shared with its neighbours
          for (int x = 0; x < 320; ++x)
            snapshot->pixels[101 * 320 + x] = static_cast<uint8_t>(x % 200);
          snapshot->pixels[101 * 320] = static_cast<uint8_t>(frame);
          break;
        default:  // nothing
          break;
      }
      const bool changed = changes.Take(*snapshot);
      EXPECT_EQ(changed, frame == 0 || frame % 5 == 0 || frame % 5 == 1 || frame % 5 == 3) << frame;
      const size_t slot = static_cast<size_t>(frame) % slots.size();
      writer->Write(changes.Latest(), changes.ChangedSince(held[slot]), slots[slot].Planes());
      held[slot] = changes.Version();
      Picture fresh(PixelLayout::kYuv420, width, height);
      fresh_writer->Write(*snapshot, AllRows(), fresh.Planes());
      ASSERT_TRUE(slots[slot].Visible() == fresh.Visible()) << width << " frame " << frame;
    }
  }
}

TEST(PictureChangesTest, RowsChangeWithTheirPixelsAndTheColoursTheyUse) {
  auto s = std::make_unique<pc::Snapshot>();
  for (int x = 0; x < 320; ++x) s->pixels[10 * 320 + x] = 5;  // row 10 uses colour 5
  host::video::PictureChanges changes;
  EXPECT_EQ(changes.ChangedSince(0).count(), 200u);  // nothing held yet: all rows
  ASSERT_TRUE(changes.Take(*s));
  EXPECT_EQ(changes.Version(), 1u);
  EXPECT_EQ(changes.ChangedSince(0).count(), 200u);
  EXPECT_FALSE(changes.Take(*s));
  s->palette[7][1] = 9;  // used by nobody
  EXPECT_FALSE(changes.Take(*s));
  s->palette[5][2] = 9;
  ASSERT_TRUE(changes.Take(*s));
  EXPECT_EQ(changes.ChangedSince(1), SourceRows().set(10));
  s->pixels[199 * 320 + 319] = 7;  // row 199 now uses colour 7, whose change came before
  ASSERT_TRUE(changes.Take(*s));
  EXPECT_EQ(changes.ChangedSince(2), SourceRows().set(199));
  EXPECT_EQ(changes.ChangedSince(1), SourceRows().set(10).set(199));
  EXPECT_EQ(changes.Latest().pixels[199 * 320 + 319], 7);
  EXPECT_EQ(changes.Latest().palette[7][1], 9);
}

}  // namespace
