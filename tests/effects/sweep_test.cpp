// The row sweep: when each row class starts and finishes, which pixels no sweep reaches, and the
// Escape flag.
#include <gtest/gtest.h>

#include "display/display.h"
#include "driver/main_sequence.h"
#include "support/show_capture.h"
#include "effects/sweep.h"

namespace {

using show_test::Frames;

constexpr uint8_t kSource = 7;

// Copies a frame into the sweep's source block and sweeps it in over a black screen.
void SweepAFilledFrame() {
  SetVideoMode(0x13);
  const FarPtr source = HeapObtain(FrameBytes);
  FillFar(source, FrameBytes, kSource);
  SweepRows(source);
}

// Frame f of the sweep copies before tick f's two retraces, so retrace 2f + 1's frame shows it.
int FirstSweepFrameShowing(int x, int y) {
  for (size_t k = 1; k < Frames().size(); k += 2) {
    if (Frames()[k].pixels[320 * y + x] == kSource) return static_cast<int>((k - 1) / 2);
  }
  return -1;
}

TEST(Sweep, EachRowClassStartsAndReachesColumn319AtItsFrame) {
  pc::Machine m;
  show_test::RunCapturing(SweepAFilledFrame, m);
  EXPECT_EQ(m.RetraceCount(), 354u);
  ASSERT_GE(Frames().size(), 354u);
  // Row class (row mod 20): the first frame that copies, the frame that copies column 319
  // (-1: never).
  const int kFirst[20] = {2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  const int kLast[20] = {175, 174, 173, 173, 172, 171, 171, 170, 170, 169,
                         168, 167, 166, 166, 169, 170, 172, -1,  -1,  176};
  for (int row = 5; row <= 194; ++row) {
    const int cls = row % 20;
    EXPECT_EQ(FirstSweepFrameShowing(0, row), kFirst[cls]) << "row " << row;
    EXPECT_EQ(FirstSweepFrameShowing(319, row), kLast[cls]) << "row " << row;
  }
}

TEST(Sweep, RowsOutsideFiveTo194AndColumn319OfClasses17And18AreNeverWritten) {
  pc::Machine m;
  show_test::RunCapturing(SweepAFilledFrame, m);
  const show_test::Frame& last = Frames().back();
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool swept = y >= 5 && y <= 194 && !(x == 319 && (y % 20 == 17 || y % 20 == 18));
      ASSERT_EQ(last.pixels[320 * y + x], swept ? kSource : 0) << x << "," << y;
    }
  }
}

TEST(Sweep, EscapeSeenAfterAnyFrameSetsTheFlagAndTheSweepRunsToItsEnd) {
  struct Case {
    pc::TimeNs press_ns, release_ns;
    uint16_t flag;
  };
  const Case cases[] = {
      {1'000'000'000, 1'100'000'000, 1},  // pressed and released mid-sweep, seen in between
      {4'900'000'000, 6'000'000'000, 1},  // held through the last poll
      {1'000'000'000, 1'005'000'000, 0},  // released before the next poll
  };
  for (const Case& c : cases) {
    pc::Machine m;
    m.ScheduleKey(c.press_ns, 0x01);
    m.ScheduleKey(c.release_ns, 0x81);
    static uint16_t flag;
    m.Run(+[] {
      EscapeFlag = 0;
      SweepAFilledFrame();
      flag = EscapeFlag;
    });
    EXPECT_EQ(flag, c.flag) << c.press_ns;
    EXPECT_EQ(m.RetraceCount(), 354u);
  }
}

}  // namespace
