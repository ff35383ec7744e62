#include <gtest/gtest.h>

#include "host/window/picture_layout.h"
#include "host/window/real_time_pacer.h"

namespace {

using namespace host::window;

constexpr int64_t kMs = 1'000'000;

TEST(RealTimePacerTest, FollowsTheWallClockCatchesUpAndResynchronisesAfterALongStall) {
  PacerState pacer;
  // The first move starts the show at once.
  EXPECT_EQ(WallDeadline(pacer, 0, 5000 * kMs), 5000 * kMs);
  // On time: each virtual moment is due at the same distance from the origin.
  EXPECT_EQ(WallDeadline(pacer, 14 * kMs, 5001 * kMs), 5014 * kMs);
  EXPECT_EQ(WallDeadline(pacer, 20 * kMs, 5014 * kMs), 5020 * kMs);
  // A 200 ms stall: the deadlines lie in the past, so the clock runs on without sleeping until
  // it has caught up; no moment is skipped.
  EXPECT_EQ(WallDeadline(pacer, 34 * kMs, 5234 * kMs), 5034 * kMs);
  EXPECT_EQ(WallDeadline(pacer, 234 * kMs, 5235 * kMs), 5234 * kMs);
  EXPECT_EQ(WallDeadline(pacer, 250 * kMs, 5236 * kMs), 5250 * kMs);
  EXPECT_EQ(pacer.resyncs, 0u);
  // A suspended laptop: 10 s later. The show carries on from here instead of racing.
  EXPECT_EQ(WallDeadline(pacer, 264 * kMs, 15'250 * kMs), 15'250 * kMs);
  EXPECT_EQ(pacer.resyncs, 1u);
  EXPECT_EQ(WallDeadline(pacer, 278 * kMs, 15'251 * kMs), 15'264 * kMs);
}

TEST(RealTimePacerTest, FramesMadeAheadAreDueAtTheirOwnMomentAndTheOriginStays) {
  PacerState pacer;
  EXPECT_EQ(WallTimeOf(pacer, 50 * kMs, 7000 * kMs), 7000 * kMs);  // before the show starts
  EXPECT_FALSE(pacer.started);
  WallDeadline(pacer, 10 * kMs, 7000 * kMs);
  EXPECT_EQ(WallTimeOf(pacer, 24 * kMs, 7001 * kMs), 7014 * kMs);
  EXPECT_EQ(WallTimeOf(pacer, 24 * kMs, 7100 * kMs), 7014 * kMs);  // late stays late
  EXPECT_EQ(pacer.resyncs, 0u);
}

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
