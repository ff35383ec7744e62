// The frames sent to the page: only those that change the picture, in the recorder's colours.
#include "apps/web/new_pictures.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host/image/frame_image.h"

namespace {

std::unique_ptr<pc::Snapshot> Frame(uint64_t retrace, uint8_t pixel, uint8_t red = 0) {
  auto s = std::make_unique<pc::Snapshot>();
  s->video_mode = 0x13;
  s->retrace = retrace;
  s->time_ns = static_cast<pc::TimeNs>(retrace) * 1000;
  s->pixels[1234] = pixel;
  s->palette[7][0] = red;
  return s;
}

TEST(NewPictures, OnlyFramesThatChangeThePictureAreNew) {
  apps::web::NewPictures pictures;
  struct Case {
    uint64_t retrace;
    uint8_t pixel, red;
    bool is_new;
  } cases[] = {
      {1, 0, 0, true},                    // the first frame
      {2, 0, 0, false},                   // the same picture, a later retrace
      {3, 5, 0, true},                    // an index changed
      {4, 5, 9, true},                    // a colour changed
      {5, 5, 9, false}, {6, 0, 0, true},  // back to the first picture: new against the one before
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pictures.IsNew(*Frame(c.retrace, c.pixel, c.red)), c.is_new) << c.retrace;
  }
  auto text = Frame(7, 0, 0);
  text->video_mode = 0x03;  // the same bytes in another mode: a blank text screen
  EXPECT_TRUE(pictures.IsNew(*text));
  pictures.Forget();
  EXPECT_TRUE(pictures.IsNew(*text));  // forgotten: new though unchanged
}

TEST(NewPictures, RgbaMatchesTheRecordersRgb) {
  pc::Snapshot s;
  for (int i = 0; i < 64000; ++i) s.pixels[i] = static_cast<uint8_t>(i * 7);
  for (int c = 0; c < 256; ++c) {
    for (int k = 0; k < 3; ++k) s.palette[c][k] = static_cast<uint8_t>((c * 5 + k * 17) % 64);
  }
  std::vector<uint8_t> rgba(64000 * 4);
  apps::web::SnapshotToRgba(s, rgba.data());
  const std::vector<uint8_t> rgb = host::image::SnapshotToRgb(s);
  for (int p = 0; p < 64000; ++p) {
    for (int k = 0; k < 3; ++k) ASSERT_EQ(rgba[4 * p + k], rgb[3 * p + k]) << p;
    ASSERT_EQ(rgba[4 * p + 3], 255) << p;
  }
}

}  // namespace
