#include "apps/window/frame_queue.h"

#include <gtest/gtest.h>

#include <thread>

#include "host/live/wall_clock.h"

namespace {

using apps::window::FrameQueue;

constexpr int64_t kMs = 1'000'000;

// Each frame shows something of its own, unless `picture` says otherwise.
pc::Snapshot Frame(uint64_t retrace, int picture = -1) {
  pc::Snapshot s;
  s.retrace = retrace;
  s.pixels[1000] = static_cast<uint8_t>(picture < 0 ? retrace : static_cast<uint64_t>(picture));
  return s;
}

TEST(FrameQueueTest, ShowsTheNewestDueFrameAndKeepsLaterOnesForTheirTime) {
  FrameQueue q;
  std::unique_ptr<pc::Snapshot> shown;
  EXPECT_FALSE(q.NextLook(0).has_value());
  // The window waits for a wake: the first frame asks for one; it then looks by frame 1's time,
  // so the later frames need none.
  EXPECT_TRUE(q.Put(Frame(1), 100 * kMs));
  EXPECT_FALSE(q.Put(Frame(2), 114 * kMs));
  EXPECT_FALSE(q.Put(Frame(3), 128 * kMs));
  EXPECT_EQ(q.NextLook(90 * kMs), 100 * kMs);

  EXPECT_FALSE(q.TakeDue(99 * kMs, shown));  // made ahead: not yet
  ASSERT_TRUE(q.TakeDue(120 * kMs, shown));  // 1 and 2 are due: 2 is shown, 1 dropped
  EXPECT_EQ(shown->retrace, 2u);
  EXPECT_EQ(q.NextLook(120 * kMs), 128 * kMs);
  ASSERT_TRUE(q.TakeDue(128 * kMs, shown));
  EXPECT_EQ(shown->retrace, 3u);
  EXPECT_FALSE(q.TakeDue(500 * kMs, shown));
}

TEST(FrameQueueTest, TheWindowLooksWhenTheNextFrameIsExpectedAndIsWokenOnlyForEarlierOnes) {
  FrameQueue q;
  std::unique_ptr<pc::Snapshot> shown;
  q.Put(Frame(1), 100 * kMs);
  q.Put(Frame(2), 114 * kMs);
  ASSERT_TRUE(q.TakeDue(114 * kMs, shown));
  // Nothing waits: the next frame is expected a frame's period after the last one.
  EXPECT_EQ(q.NextLook(115 * kMs), 128 * kMs);
  EXPECT_FALSE(q.Put(Frame(3), 128 * kMs));  // in time for that look: no wake
  ASSERT_TRUE(q.TakeDue(128 * kMs, shown));
  EXPECT_EQ(q.NextLook(129 * kMs), 142 * kMs);
  // Due before the planned look: the look moves forward to it, with no wake of the window's loop
  // (which would find nothing due yet).
  EXPECT_FALSE(q.Put(Frame(4), 135 * kMs));
  EXPECT_EQ(q.NextLook(130 * kMs), 135 * kMs);
  ASSERT_TRUE(q.TakeDue(135 * kMs, shown));
  // The expected frame does not come (the show stalled): the window waits for a wake.
  EXPECT_FALSE(q.NextLook(150 * kMs).has_value());
  EXPECT_TRUE(q.Put(Frame(5), 300 * kMs));
}

TEST(FrameQueueTest, AFrameLikeTheOneBeforeIsNotQueuedButKeepsThePace) {
  FrameQueue q;
  std::unique_ptr<pc::Snapshot> shown;
  q.Put(Frame(1, 6), 100 * kMs);
  q.Put(Frame(2, 7), 114 * kMs);
  ASSERT_TRUE(q.TakeDue(114 * kMs, shown));
  EXPECT_EQ(q.NextLook(115 * kMs), 128 * kMs);
  // Frame 3 shows what frame 2 did: nothing to wake for, nothing to show.
  EXPECT_FALSE(q.Put(Frame(3, 7), 128 * kMs));
  EXPECT_FALSE(q.TakeDue(130 * kMs, shown));
  // The next look is frame 4's time, not a wake for nothing at frame 3's.
  EXPECT_EQ(q.NextLook(116 * kMs), 142 * kMs);
  // A change of palette alone is a new picture.
  pc::Snapshot four = Frame(4, 7);
  four.palette[5][1] = 63;
  EXPECT_FALSE(q.Put(four, 142 * kMs));  // in time for the planned look
  ASSERT_TRUE(q.TakeDue(142 * kMs, shown));
  EXPECT_EQ(shown->retrace, 4u);
}

// The window waits for the frame it expects; when that frame turns out to show nothing new, the
// show's thread moves the wait on to the frame after, and the window is not woken for nothing.
TEST(FrameQueueTest, AWaitForAFrameThatShowsNothingNewMovesOnToTheNext) {
  using host::live::WallNowNs;
  constexpr int64_t kPeriod = 200 * kMs;
  FrameQueue q;
  std::unique_ptr<pc::Snapshot> shown;
  const int64_t start = WallNowNs();
  q.Put(Frame(1, 6), start - kPeriod);
  q.Put(Frame(2, 7), start);
  ASSERT_TRUE(q.TakeDue(start, shown));
  const std::optional<int64_t> look = q.NextLook(start);
  ASSERT_EQ(look, start + kPeriod);
  std::thread show([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(q.Put(Frame(3, 7), start + kPeriod));  // the same picture as frame 2
  });
  q.WaitUntil(*look);
  show.join();
  EXPECT_GE(WallNowNs() - start, 2 * kPeriod);
  EXPECT_FALSE(q.TakeDue(WallNowNs(), shown));
}

TEST(FrameQueueTest, AFullQueueDropsItsOldestFrame) {
  FrameQueue q;
  for (uint64_t r = 1; r <= FrameQueue::kCapacity + 2; ++r) q.Put(Frame(r), int64_t(r) * kMs);
  EXPECT_EQ(q.NextLook(0), 3 * kMs);
  std::unique_ptr<pc::Snapshot> shown;
  ASSERT_TRUE(q.TakeDue(3 * kMs, shown));
  EXPECT_EQ(shown->retrace, 3u);
  ASSERT_TRUE(q.TakeDue(100 * kMs, shown));
  EXPECT_EQ(shown->retrace, FrameQueue::kCapacity + 2);
}

TEST(FrameQueueTest, WaitsUntilItsTimeEachTimeAndEndsEarlyForAnEarlierFrameOrAWake) {
  using host::live::WallNowNs;
  FrameQueue q;
  // Repeated waits with nothing queued (the loop of a window that draws nothing) each wait.
  for (int i = 0; i < 3; ++i) {
    const int64_t start = WallNowNs();
    q.WaitUntil(start + 20 * kMs);
    EXPECT_GE(WallNowNs() - start, 20 * kMs) << i;
  }
  // A frame due sooner than the wait's end ends it (at the frame's time), as does a wake.
  const int64_t start = WallNowNs();
  std::thread show([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    q.Put(Frame(1), start + 30 * kMs);
  });
  q.WaitUntil(start + 10'000 * kMs);
  show.join();
  const int64_t ended = WallNowNs();
  EXPECT_GE(ended - start, 30 * kMs);
  EXPECT_LT(ended - start, 5'000 * kMs);
  std::thread waker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    q.Wake();
  });
  q.WaitUntil(WallNowNs() + 10'000 * kMs);
  waker.join();
  EXPECT_LT(WallNowNs() - ended, 5'000 * kMs);
}

}  // namespace
