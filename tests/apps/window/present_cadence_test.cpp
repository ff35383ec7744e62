// The frames' cadence on the display, on a simulated display clock: the show makes its 70.086
// frames a second ahead of time on a sound device whose callbacks wobble, the window wakes (late
// by up to a millisecond) when the frame queue says, takes the frames due by the refresh it draws
// for and hands the newest over; the display shows it at that refresh. What the screen shows,
// refresh by refresh, is the window's presentation log.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <sstream>

#include "apps/window/frame_queue.h"
#include "apps/window/present_log.h"
#include "apps/window/refresh_clock.h"
#include "apps/window/steady_due.h"
#include "pc/schedule.h"

namespace {

using namespace apps::window;

constexpr int64_t kMs = 1'000'000;

struct Cadence {
  PresentLog log;
  std::map<uint64_t, int> refreshes_of;  // frame -> refreshes it was on the screen
  std::map<uint64_t, int64_t> handed_late;
  std::map<uint64_t, int64_t> after_due;
};

// Runs `seconds` of the show on a display refreshing every `period_ns` (0: adaptive sync), its
// refreshes at `phase_ns`; the sound device's callbacks every 20 ms, each mapping the show's time
// to the wall clock off by up to `wobble_ns`, the engine smoothing it by an eighth.
void Simulate(int64_t period_ns, int64_t phase_ns, int64_t wobble_ns, int seconds, Cadence& out,
              uint32_t seed = 1) {
  std::mt19937 random(seed);
  std::ostringstream lines;
  RefreshClock refresh(period_ns, phase_ns);
  FrameQueue frames;
  FrameCadence cadence;
  frames.SetLookTimes(
      [&refresh, &cadence](int64_t due_ns) { return LookFor(refresh, cadence, due_ns); });
  SteadyDue steady;
  const int64_t start_ns = 1'000 * kMs;
  int64_t engine_offset = start_ns;  // the engine's wall offset, smoothed as the engine does
  uint64_t next_frame = 1;
  int64_t next_callback = start_ns;
  const int64_t end_ns = start_ns + seconds * 1'000 * kMs;
  std::unique_ptr<pc::Snapshot> shown;
  uint64_t on_screen = 0;
  int64_t now = start_ns;
  int64_t last_refresh = 0;
  auto show_runs_to = [&](int64_t t) {
    // Each callback runs the show 20 ms (and the lead) ahead and maps its time anew.
    while (next_callback <= t) {
      const int64_t measured =
          start_ns + static_cast<int64_t>(random() % (2 * wobble_ns + 1)) - wobble_ns;
      engine_offset += (measured - engine_offset) / 8;
      const int64_t run_to = next_callback + 25 * kMs - engine_offset;
      for (; pc::ScanOutStart(static_cast<int64_t>(next_frame)) <= run_to; ++next_frame) {
        pc::Snapshot s;
        s.retrace = next_frame;
        s.pixels[0] = static_cast<uint8_t>(next_frame);
        s.pixels[1] = static_cast<uint8_t>(next_frame >> 8);
        const int64_t time = pc::ScanOutStart(static_cast<int64_t>(next_frame));
        frames.Put(s, steady.DueOf(next_frame, time + engine_offset));
      }
      next_callback += 20 * kMs;
    }
  };
  // The display: between the window's hand-overs it shows what it has at each refresh.
  auto screen_until = [&](int64_t t) {
    if (period_ns == 0) return;
    for (int64_t r = refresh.AtOrAfter(last_refresh + 1); r < t; r += period_ns) {
      if (on_screen != 0) {
        out.log.Refresh(on_screen, 0, r, 0);
        ++out.refreshes_of[on_screen];
      }
      last_refresh = r;
    }
  };
  int64_t next_turn = 0;
  while (now < end_ns) {
    // As the window's loop does it (main.cpp).
    show_runs_to(now);
    const std::optional<int64_t> look = frames.NextLook(now);
    int64_t wake = look ? std::max({*look, next_turn, now}) : now + kMs;
    wake += static_cast<int64_t>(random() % kMs);  // the scheduler's lateness
    show_runs_to(wake);
    const int64_t at = TurnRefresh(refresh, wake);
    screen_until(at);
    const FrameQueue::FrameTime due = frames.FrameDueBy(at);
    const uint64_t chosen = cadence.FrameFor(at, due.retrace, due.due_ns, due.period_ns);
    next_turn = refresh.AtOrAfter(at + 1) - kDrawAheadNs;
    // A turn that draws sleeps to its refresh and hands over; one with nothing new goes on.
    now = wake + 1;
    if (frames.TakeUpTo(chosen, shown)) {
      on_screen = shown->retrace;
      // Drawn, then handed over at its refresh (after it, when the window woke late).
      const int64_t handed = std::max(at, wake + static_cast<int64_t>(random() % (kMs / 2)));
      out.log.Refresh(on_screen, 0, at, handed);
      ++out.refreshes_of[on_screen];
      out.handed_late[on_screen] = handed - at;
      // Against the frame's due time as the show made it (the engine's mapping on average).
      out.after_due[on_screen] =
          handed - (start_ns + pc::ScanOutStart(static_cast<int64_t>(on_screen)));
      last_refresh = at;
    }
    if (last_refresh == at) now = std::max(wake, at) + 1;
  }
}

TEST(PresentCadenceTest, At60HzOneFrameInSevenIsLeftOutNeverTwoInARowNoneShownTwice) {
  for (const int64_t period : {int64_t{16'666'667}, int64_t{16'683'350}}) {  // 60 and 59.94 Hz
    for (const int64_t wobble : {int64_t{0}, 2 * kMs}) {
      SCOPED_TRACE(std::to_string(period) + " wobble " + std::to_string(wobble));
      Cadence c{PresentLog(false, std::cerr)};
      Simulate(period, 3 * kMs, wobble, 20, c);
      const double frames = static_cast<double>(c.log.FramesShown() + c.log.FramesNeverShown());
      const double expected = 1.0 - (1e9 / period) / 70.086;  // 0.144: 1 in 6.95
      EXPECT_NEAR(c.log.FramesNeverShown() / frames, expected, 0.003);
      EXPECT_EQ(c.log.MostLeftOutInARow(), 1u);
      EXPECT_EQ(c.log.MostRefreshesOfAFrame(), 1u);
      EXPECT_EQ(c.log.LateHandOvers(), 0u);
    }
  }
}

// At 120 Hz each frame stays for 1 or 2 refreshes, at 144 Hz for 2 or 3, evenly: none is left
// out, and in every run of 7 frames the refreshes add up to the same within one.
TEST(PresentCadenceTest, At120And144HzEachFrameStaysForAFixedPatternOfRefreshes) {
  struct Case {
    int64_t period;
    int fewest, most;
  };
  for (const Case& c : {Case{8'333'333, 1, 2}, Case{6'944'444, 2, 3}}) {
    SCOPED_TRACE(c.period);
    Cadence cadence{PresentLog(false, std::cerr)};
    Simulate(c.period, 1 * kMs, 2 * kMs, 20, cadence);
    EXPECT_EQ(cadence.log.FramesNeverShown(), 0u);
    std::vector<int> counts;
    for (const auto& [frame, refreshes] : cadence.refreshes_of) counts.push_back(refreshes);
    counts.erase(counts.begin());  // the first frame came before the refreshes were counted
    counts.pop_back();             // and the last is cut off
    ASSERT_GT(counts.size(), 1000u);
    for (const int n : counts) {
      EXPECT_GE(n, c.fewest);
      EXPECT_LE(n, c.most);
    }
    const double per_frame = (1e9 / c.period) / 70.086;
    for (size_t i = 0; i + 7 <= counts.size(); ++i) {
      int sum = 0;
      for (size_t k = i; k < i + 7; ++k) sum += counts[k];
      EXPECT_NEAR(sum, 7 * per_frame, 1.0) << i << [&] {
        std::string t;
        for (size_t k = i - 10; k < i + 17; ++k) t += std::to_string(counts[k]);
        return t;
      }();
    }
  }
}

// With adaptive sync the display follows the frames: every frame is handed over at its due time.
TEST(PresentCadenceTest, WithAdaptiveSyncEveryFrameIsShownAtItsTime) {
  Cadence c{PresentLog(false, std::cerr)};
  Simulate(0, 0, 2 * kMs, 10, c);
  EXPECT_EQ(c.log.FramesNeverShown(), 0u);
  EXPECT_GT(c.log.FramesShown(), 690u);
  EXPECT_LE(c.log.LatestHandOverNs(), kMs + kMs / 2);
  for (const auto& [frame, after] : c.after_due) {
    EXPECT_GE(after, -kMs) << frame;
    EXPECT_LE(after, 2 * kMs) << frame;
  }
}

TEST(PresentLogTest, LateHandOversAreCountedByWhatMadeThemLate) {
  std::ostringstream lines;
  PresentLog log(false, lines);
  const int64_t r = 100 * kMs;
  struct Case {
    int64_t drawn, sending, handed;  // after the refresh
  };
  // On time; still drawing at the refresh; woken 3 ms late from the sleep to it; sent at the
  // refresh but taken 4 ms later; late with nothing known of its steps.
  const Case cases[] = {{-2 * kMs, 0, kMs / 2},
                        {kMs, kMs, 3 * kMs},
                        {-2 * kMs, 3 * kMs, 3 * kMs + kMs / 4},
                        {-2 * kMs, kMs / 10, 4 * kMs},
                        {0, 0, 5 * kMs}};
  uint64_t frame = 1;
  for (const Case& c : cases) {
    const int64_t at = r * static_cast<int64_t>(frame);
    const HandOverSteps steps = c.sending == 0 && c.drawn == 0
                                    ? HandOverSteps{}
                                    : HandOverSteps{at + c.drawn, at + c.sending};
    log.Refresh(frame, at, at, at + c.handed, steps);
    ++frame;
  }
  EXPECT_EQ(log.LateHandOvers(), 4u);
  EXPECT_EQ(log.LateDrawings(), 1u);
  EXPECT_EQ(log.LateWakes(), 1u);
  EXPECT_EQ(log.LateSends(), 1u);
  EXPECT_NE(
      log.Report().find("1 still drawing at their refresh, 1 woken late for it, 1 sent slowly"),
      std::string::npos)
      << log.Report();
}

TEST(RefreshClockTest, RefreshesOnTheGridFollowVsyncAndTheRateFromTheDisplayOrTheUser) {
  RefreshClock clock(10 * kMs, 3 * kMs);
  EXPECT_EQ(clock.AtOrAfter(3 * kMs), 3 * kMs);
  EXPECT_EQ(clock.AtOrAfter(3 * kMs + 1), 13 * kMs);
  EXPECT_EQ(clock.AtOrAfter(-5 * kMs), -7 * kMs + 10 * kMs);
  // Presents that wait for the display return just after its refreshes, now at 5 ms past.
  for (int i = 0; i < 20; ++i) clock.Observe((100 + 10 * i) * kMs + 5 * kMs);
  EXPECT_NEAR(static_cast<double>(clock.AtOrAfter(200 * kMs)), 205.0 * kMs, 0.01 * kMs);
  EXPECT_EQ(RefreshClock(0, 0).AtOrAfter(12345), 12345);

  std::string warning;
  EXPECT_EQ(RefreshPeriodNs("", 60, warning), 16'666'666);
  EXPECT_EQ(RefreshPeriodNs("", 0, warning), 16'666'666);  // unknown: 60 Hz
  EXPECT_EQ(RefreshPeriodNs("", 144, warning), 6'944'444);
  EXPECT_EQ(RefreshPeriodNs("120", 60, warning), 8'333'333);
  EXPECT_EQ(RefreshPeriodNs("59.94", 60, warning), 16'683'350);
  EXPECT_EQ(RefreshPeriodNs("adaptive", 60, warning), 0);
  EXPECT_TRUE(warning.empty());
  EXPECT_EQ(RefreshPeriodNs("fast", 75, warning), 13'333'333);
  EXPECT_NE(warning.find("RETRACE_DISPLAY_HZ=fast"), std::string::npos);
}

}  // namespace
