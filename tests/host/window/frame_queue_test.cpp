#include "host/window/frame_queue.h"

#include <gtest/gtest.h>

namespace {

using host::window::FrameQueue;

constexpr int64_t kMs = 1'000'000;

pc::Snapshot Frame(uint64_t retrace) {
  pc::Snapshot s;
  s.retrace = retrace;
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
  EXPECT_TRUE(q.Put(Frame(4), 135 * kMs));  // due before the planned look: wake
  ASSERT_TRUE(q.TakeDue(135 * kMs, shown));
  // The expected frame does not come (the show stalled): the window waits for a wake.
  EXPECT_FALSE(q.NextLook(150 * kMs).has_value());
  EXPECT_TRUE(q.Put(Frame(5), 300 * kMs));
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

}  // namespace
