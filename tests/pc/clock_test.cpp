// The one clock: exact retrace and timer schedules, polling moves time, interrupts between
// accesses.
#include <gtest/gtest.h>

#include <vector>

#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/schedule.h"

namespace {

void WaitForRetrace() {
  while (PortIn(0x3DA) & 8) {
  }
  while (!(PortIn(0x3DA) & 8)) {
  }
}

pc::Machine* machine = nullptr;
std::vector<pc::TimeNs> stamps;

TEST(Clock, ScheduleFormulasAreExactRatios) {
  // 359,200 dots at 25.175 MHz: 14,268,123.138 ns a frame. Each time comes from its own index,
  // so frame 70,086 is exactly where 70,086 frames end, rounded down once.
  EXPECT_EQ(pc::RetraceStart(1), 14'268'123);
  EXPECT_EQ(pc::RetraceStart(70086), 999'995'678'252);
  EXPECT_EQ(pc::RetraceEnd(0), 63'555);  // 2 lines of 800 dots
  EXPECT_EQ(pc::TicksToNs(65536, pc::kPitClockHz), 54'925'401);
  EXPECT_EQ(pc::OplSampleTime(49716), 1'000'001'955);
  for (pc::TimeNs t : {0LL, 1LL, 20'114LL, 20'115LL, 999'999'999LL}) {
    const int64_t m = pc::OplSampleAtOrAfter(t);
    EXPECT_GE(pc::OplSampleTime(m), t);
    if (m > 0) {
      EXPECT_LT(pc::OplSampleTime(m - 1), t);
    }
  }
}

TEST(Clock, TwoRetraceWaitsInARowReturnAtConsecutiveRetraceStarts) {
  pc::Machine m;
  machine = &m;
  stamps.clear();
  m.Run(+[] {
    for (int i = 0; i < 5; ++i) {
      WaitForRetrace();
      stamps.push_back(machine->Now());
    }
  });
  ASSERT_EQ(stamps.size(), 5u);
  // The machine starts inside retrace 0: the first wait returns at retrace 1, not at once.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(stamps[i], pc::RetraceStart(i + 1)) << i;
  EXPECT_EQ(m.RetraceCount(), 5u);
}

TEST(Clock, WaitCalledMidFrameTakesLessThanAFrame) {
  pc::Machine m;
  machine = &m;
  stamps.clear();
  m.Run(+[] {
    machine->AdvanceTo(pc::RetraceStart(3) + 5'000'000);  // in the display period
    WaitForRetrace();
    stamps.push_back(machine->Now());
    machine->AdvanceTo(pc::RetraceStart(4) + 1'000);  // inside retrace 4
    WaitForRetrace();
    stamps.push_back(machine->Now());
  });
  EXPECT_EQ(stamps[0], pc::RetraceStart(4));
  EXPECT_EQ(stamps[1], pc::RetraceStart(5));
}

TEST(Clock, BiosTimerTicksAtTheStandardRate) {
  pc::Machine m;
  machine = &m;
  m.Run(+[] { machine->AdvanceTo(60'000'000'000); });
  // 60 s x 1,193,182 / 65,536 = 1,092.4 ticks.
  EXPECT_EQ(m.BiosTickCount(), 1092u);
  EXPECT_EQ(m.TimerInterrupts(), 1092u);
}

TEST(Clock, ReprogrammedTimerFiresAtItsNewRate) {
  pc::Machine m;
  machine = &m;
  m.Run(+[] {
    PortOut(0x43, 0x36);
    PortOut(0x40, 0x35);
    PortOut(0x40, 0x5D);  // 23,861: about 50 Hz
    machine->AdvanceTo(1'000'000'000);
  });
  // floor(1 s x 1,193,182 / 23,861) = 50 interrupts; the BIOS handler counts every one.
  EXPECT_EQ(m.TimerInterrupts(), 50u);
  EXPECT_EQ(m.TimerDivisor(), 23861);
}

TEST(Clock, InterruptsWaitWhileTheFlagIsClearAndComeAtSti) {
  pc::Machine m;
  machine = &m;
  static uint64_t during = 0;
  m.Run(+[] {
    DisableInterrupts();
    machine->AdvanceTo(200'000'000);  // three timer periods pass, one request stays pending
    during = machine->TimerInterrupts();
    EnableInterrupts();
  });
  EXPECT_EQ(during, 0u);
  EXPECT_EQ(m.TimerInterrupts(), 1u);
}

TEST(Clock, LogShowsRetracesInterruptsAndPortWrites) {
  pc::Machine m;
  machine = &m;
  std::vector<std::string> lines;
  m.OnLogLine([&](pc::TimeNs t,
                  const std::string& what) { lines.push_back(std::to_string(t) + " " + what); },
              false);
  m.Run(+[] {
    PortOut(0x3C8, 1);
    WaitForRetrace();
    machine->AdvanceTo(60'000'000);
  });
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "0 out 3c8 01");
  EXPECT_EQ(lines[1], "14268123 retrace 1");
  EXPECT_EQ(lines[2], "28536246 retrace 2");
  EXPECT_EQ(lines[3], "42804369 retrace 3");
  EXPECT_EQ(lines[4], "54925401 irq 0");
  EXPECT_EQ(lines[5], "54925401 out 20 20");
}

}  // namespace
