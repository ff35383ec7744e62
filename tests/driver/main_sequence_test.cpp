// The whole show on the deterministic clock: page order, the timing to the retrace, every
// Escape path, and the failure to obtain a frame.
#include <gtest/gtest.h>

#include <vector>

#include "driver/main_sequence.h"
#include "pc/machine.h"
#include "pc/schedule.h"

namespace {

// The moment retrace k begins.
pc::TimeNs Retrace(int64_t k) {
  return pc::RetraceStart(k);
}

// Fixed points of the show, in retraces from the start.
constexpr int64_t kOpening = 64 + 64;                    // fade-in and border wipe
constexpr int64_t kSweep = 354;                          // 177 ticks
constexpr int64_t kHold = 512;                           // 256 ticks
constexpr int64_t kPageCycle = kSweep + kHold + kSweep;  // 1,220
constexpr int64_t kClosing = 64 + 64;                    // border wipe out and fade-out

struct Outcome {
  pc::RunResult result;
  uint64_t retraces;
  uint8_t mode;
};

Outcome RunShow(const std::vector<std::pair<pc::TimeNs, uint8_t>>& keys,
                pc::TimeNs seconds = 120'000'000'000) {
  pc::Machine m;
  for (const auto& [t, code] : keys) m.ScheduleKey(t, code);
  m.ScheduleBreak(seconds);
  Outcome o;
  o.result = m.Run(RetraceMain);
  o.retraces = m.RetraceCount();
  o.mode = m.VideoMode();
  return o;
}

TEST(MainSequence, PagesComeInTheOrder123123) {
  pc::Machine m;
  static std::vector<int> pages;
  pages.clear();
  m.OnFrame([](const pc::Snapshot& s) {
    // The middle of each page's hold.
    if (s.retrace >= kOpening + kSweep + kHold / 2 &&
        (s.retrace - (kOpening + kSweep + kHold / 2)) % kPageCycle == 0) {
      pages.push_back(CurrentPage);
    }
  });
  m.ScheduleBreak(Retrace(kOpening + 5 * kPageCycle));
  const pc::RunResult r = m.Run(RetraceMain);
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_TRUE(r.break_request);
  EXPECT_EQ(pages, (std::vector<int>{1, 2, 3, 1, 2}));
}

TEST(MainSequence, EscapePathsEndAfterExactlyTheStagesTheyShould) {
  struct Case {
    const char* name;
    std::vector<std::pair<pc::TimeNs, uint8_t>> keys;
    int64_t end_retrace;
  };
  const int64_t reveal_end = kOpening + kSweep;  // 482: the first page fully revealed
  const int64_t hide1_start = reveal_end + kHold;
  const Case cases[] = {
      {"held from the start: full reveal, no hold, a hide, shut-down",
       {{0, 0x01}},
       reveal_end + kSweep + kClosing},
      {"during the reveal", {{Retrace(300) + 1, 0x01}}, reveal_end + kSweep + kClosing},
      {"during the hold: the hide starts at the next poll",
       {{Retrace(601) + 1, 0x01}},
       602 + kSweep + kClosing},
      {"during the hide: shut-down right after it",
       {{Retrace(hide1_start + 100) + 1, 0x01}},
       hide1_start + kSweep + kClosing},
      {"pressed and released during the fade-in is not seen",
       {{Retrace(10), 0x01}, {Retrace(20), 0x81}, {Retrace(601) + 1, 0x01}},
       602 + kSweep + kClosing},
      {"pressed and released during the border wipe is not seen",
       {{Retrace(70), 0x01}, {Retrace(100), 0x81}, {Retrace(601) + 1, 0x01}},
       602 + kSweep + kClosing},
      {"another key after Escape hides it",
       {{Retrace(601) + 1, 0x01}, {Retrace(601) + 2, 0x1E}, {Retrace(2001) + 1, 0x01}},
       2002 + kSweep + kClosing},  // the second page's hold sees the later press
  };
  for (const Case& c : cases) {
    const Outcome o = RunShow(c.keys);
    EXPECT_EQ(o.result.exit_code, 0) << c.name;
    EXPECT_FALSE(o.result.break_request) << c.name;
    EXPECT_EQ(o.retraces, static_cast<uint64_t>(c.end_retrace)) << c.name;
    EXPECT_EQ(o.mode, 0x03) << c.name;
    EXPECT_EQ(o.result.standard_output, "") << c.name;
  }
}

TEST(MainSequence, TheFirstPageStandsCompleteFromRetrace480ThroughItsHold) {
  pc::Machine m;
  static std::vector<std::vector<uint8_t>> frames;
  frames.clear();
  m.OnFrame([](const pc::Snapshot& s) {
    if (s.retrace == 400 || s.retrace == 480 || s.retrace == 482 || s.retrace == 990) {
      frames.emplace_back(s.pixels, s.pixels + 64000);
    }
  });
  m.ScheduleBreak(Retrace(1000));
  m.Run(RetraceMain);
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_NE(frames[0], frames[1]);  // mid-sweep the right of the picture is still missing
  EXPECT_EQ(frames[1], frames[2]);
  EXPECT_EQ(frames[2], frames[3]);  // nothing moves during the hold but colours
}

TEST(MainSequence, TheBiosClockKeepsItsRateUnderThe50HzMusicTimer) {
  pc::Machine m;
  m.ScheduleBreak(60'000'000'000);
  m.Run(RetraceMain);
  // 60 s at 1,193,182 / 65,536 Hz = 1,092.4 standard periods, each handed over once.
  EXPECT_NEAR(static_cast<double>(m.BiosTickCount()), 1092.0, 1.0);
  EXPECT_EQ(m.TimerInterrupts(), 3000u);  // 60 s at 1,193,182 / 23,861 Hz
}

TEST(MainSequence, AFrameThatCannotBeObtainedEndsWithError203InGraphicsMode) {
  pc::MachineConfig config;
  config.free_memory_bytes = 100000;
  pc::Machine m(config);
  const pc::RunResult r = m.Run(RetraceMain);
  EXPECT_EQ(r.exit_code, 203);
  EXPECT_EQ(r.standard_output.substr(0, 21), "Runtime error 203 at ");
  EXPECT_EQ(m.VideoMode(), 0x13);
  EXPECT_EQ(m.RetraceCount(), 0u);
}

}  // namespace
