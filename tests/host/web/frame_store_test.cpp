// The page's frames: only changes are kept, the newest due one is taken, and the page's colours
// are the recorder's.
#include "host/web/frame_store.h"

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

TEST(FrameStore, KeepsOnlyChangesAndHandsOverTheNewestDue) {
  host::web::FrameStore store;
  store.Put(*Frame(1, 0));
  store.Put(*Frame(2, 0));                 // the same picture: not kept
  store.Put(*Frame(3, 5));                 // indices changed
  store.Put(*Frame(4, 5, 9));              // a colour changed
  EXPECT_EQ(store.TakeDue(500), nullptr);  // nothing scanned out yet
  const pc::Snapshot* due = store.TakeDue(3000);
  ASSERT_NE(due, nullptr);
  EXPECT_EQ(due->retrace, 3u);              // the newest due, frame 1 dropped with it
  EXPECT_EQ(store.TakeDue(3999), nullptr);  // nothing new: nothing to draw
  due = store.TakeDue(1'000'000);
  ASSERT_NE(due, nullptr);
  EXPECT_EQ(due->retrace, 4u);
  EXPECT_EQ(store.TakeDue(1'000'000), nullptr);
}

TEST(FrameStore, AFullRingDropsTheOldestAndClearForgetsTheLastPicture) {
  host::web::FrameStore store;
  for (uint64_t k = 1; k <= host::web::FrameStore::kCapacity + 3; ++k) {
    store.Put(*Frame(k, static_cast<uint8_t>(k)));
  }
  const pc::Snapshot* oldest = store.TakeDue(4000);  // frames 1..3 gave way
  ASSERT_NE(oldest, nullptr);
  EXPECT_EQ(oldest->retrace, 4u);
  store.Clear();
  EXPECT_EQ(store.TakeDue(INT64_MAX), nullptr);
  store.Put(*Frame(20, 11));
  store.Put(*Frame(21, 11));
  store.Clear();
  store.Put(*Frame(22, 11));  // the same picture as before Clear, yet kept: the page may be blank
  const pc::Snapshot* after = store.TakeDue(INT64_MAX);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->retrace, 22u);
}

TEST(FrameStore, RgbaMatchesTheRecordersRgb) {
  pc::Snapshot s;
  for (int i = 0; i < 64000; ++i) s.pixels[i] = static_cast<uint8_t>(i * 7);
  for (int c = 0; c < 256; ++c) {
    for (int k = 0; k < 3; ++k) s.palette[c][k] = static_cast<uint8_t>((c * 5 + k * 17) % 64);
  }
  std::vector<uint8_t> rgba(64000 * 4);
  host::web::SnapshotToRgba(s, rgba.data());
  const std::vector<uint8_t> rgb = host::SnapshotToRgb(s);
  for (int p = 0; p < 64000; ++p) {
    for (int k = 0; k < 3; ++k) ASSERT_EQ(rgba[4 * p + k], rgb[3 * p + k]) << p;
    ASSERT_EQ(rgba[4 * p + 3], 255) << p;
  }
}

}  // namespace
