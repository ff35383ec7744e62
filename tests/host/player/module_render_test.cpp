// The render path: the same chip writes as the intro, pass counting through jumps and breaks,
// the slow timer, and the live player's view of and jumps in the player's state.
#include "host/player/module_render.h"

#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

#include "assets/assets.h"
#include "driver/main_sequence.h"
#include "formats/rad/module_check.h"
#include "formats/radtext/modtext.h"
#include "host/player/module_program.h"
#include "host/player/player_access.h"
#include "module_fixture.h"
#include "pc/machine.h"
#include "pc/schedule.h"

namespace host::player {
namespace {

using Write = std::tuple<uint8_t, uint8_t, uint64_t>;  // register, value, tick index

std::vector<uint8_t> TuneFile() {
  std::ifstream in(std::string(RETRACE_SOURCE_DIR) + "/src/assets/tune.radtext");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return formats::radtext::EncodeModuleText(text, "tune.radtext").bytes;
}

TEST(ModuleRender, MakesTheIntrosChipWritesTickForTickOverOnePass) {
  const std::vector<uint8_t> tune = TuneFile();
  // The module file is the built-in tune's bytes; the program carries 11 zeros after them.
  ASSERT_TRUE(std::equal(tune.begin(), tune.end(), Tune));

  std::vector<Write> played;
  RenderSinks sinks;
  sinks.writes = [&](const TickedWrite& w) { played.emplace_back(w.reg, w.value, w.tick); };
  const RenderSummary summary = RenderModule(tune, {}, sinks);
  ASSERT_TRUE(summary.started);
  // 6 patterns x 64 lines x 6 ticks.
  EXPECT_EQ(summary.first_tick, 1u);
  EXPECT_EQ(summary.end_tick - summary.first_tick, 2304u);
  EXPECT_NEAR(summary.duration_ns / 1e9, 46.08, kTickSeconds);

  std::vector<Write> intro;
  {
    pc::Machine machine(pc::MachineConfig{.chip_sound = false});
    machine.OnChipWrite([&](const pc::ChipWrite& w) {
      const uint64_t tick = machine.TimerInterrupts();
      if (tick < summary.end_tick) intro.emplace_back(w.reg, w.value, tick);
    });
    machine.ScheduleBreak(47'000'000'000);
    machine.Run(&RetraceMain);
  }
  ASSERT_GT(intro.size(), 7000u);
  ASSERT_EQ(played.size(), intro.size());
  for (size_t i = 0; i < intro.size(); ++i) {
    ASSERT_EQ(played[i], intro[i]) << "write " << i;
  }
}

struct Pass {
  const char* name;
  std::string header;
  std::string body;
  RenderLength length;
  uint64_t ticks;
};

// A render ends early at the files' limit or when asked to stop, with every sample up to there.
TEST(ModuleRender, ALimitOrAStopEndsTheRenderWithItsSoundUpToThere) {
  const std::vector<uint8_t> tune = TuneFile();
  struct Case {
    RenderLength length;
    double expected_s;  // the render's length
    bool reached_limit, stopped;
  };
  int asked = 0;
  const auto stop_after_500 = [&asked] { return ++asked > 500; };
  const Case cases[] = {
      {{3, 0, 10'000'000'000, {}}, 10.0, true, false},    // 3 passes, a limit of 10 s
      {{1, 5.0, 10'000'000'000, {}}, 5.0, false, false},  // --seconds within the limit
      {{1, 20.0, 10'000'000'000, {}}, 10.0, true, false},
      {{1000, 0, 0, stop_after_500}, 501 * kTickSeconds, false, true},  // to the next tick
  };
  for (const Case& c : cases) {
    asked = 0;
    uint64_t samples = 0;
    RenderSinks sinks;
    sinks.samples = [&](std::span<const int16_t> s) {
      samples += s.size();
      return true;
    };
    const RenderSummary summary = RenderModule(tune, c.length, sinks);
    EXPECT_EQ(summary.reached_limit, c.reached_limit) << c.expected_s;
    EXPECT_EQ(summary.stopped, c.stopped) << c.expected_s;
    EXPECT_NEAR(summary.duration_ns / 1e9, c.expected_s, kTickSeconds) << c.expected_s;
    EXPECT_NEAR(samples / (3579545.0 / 72), summary.duration_ns / 1e9, 0.001);
  }
}

// Without sound the render measures the same length, to the nanosecond, and makes no samples.
TEST(ModuleRender, ASilentRenderMeasuresTheSameLength) {
  const std::vector<uint8_t> tune = TuneFile();
  bool got_samples = false;
  RenderSinks sinks;
  sinks.samples = [&](std::span<const int16_t>) { return got_samples = true; };
  const RenderSummary silent = RenderModule(tune, {3, 0, 0, {}, true}, sinks);
  EXPECT_FALSE(got_samples);
  const RenderSummary sound = RenderModule(tune, {3, 0, 0, {}, false}, sinks);
  EXPECT_TRUE(got_samples);
  EXPECT_EQ(silent.duration_ns, sound.duration_ns);
  EXPECT_EQ(silent.chip_writes, sound.chip_writes);
  EXPECT_EQ(silent.end_tick, sound.end_tick);
}

TEST(ModuleRender, APassEndsWhereTheOrderListWraps) {
  // Pattern 0 breaks on its line 3 (4 lines of speed 2 and one tick more); pattern 1 plays all
  // 64 lines; pattern 2 breaks at once into line 62 of the next entry (2 + 1 ticks, then 2 lines).
  const std::string patterns = R"(
pattern 0
  00 0 C-4 01
  03 0 E-4 .. D 00
pattern 1
  00 0 G-4 01
pattern 2
  00 0 A-4 01 D 62
)";
  const Pass passes[] = {
      {"wrap after the last entry", "speed 2", "order 0 1\n" + patterns, {}, 9 + 128},
      {"two passes", "speed 2", "order 0 1\n" + patterns, {2, 0}, 2 * (9 + 128)},
      // The jump at the end loops to entry 1: the second pass is pattern 1 alone.
      {"jump back", "speed 2", "order 0 1 >1\n" + patterns, {2, 0}, 9 + 128 + 128},
      {"one entry", "speed 2", "order 1\n" + patterns, {3, 0}, 3 * 128},
      // A break on the last entry wraps as well, into line 62 of entry 0.
      {"break on the last entry", "speed 2", "order 1 2\n" + patterns, {2, 0}, 128 + 3 + (3 + 4)},
      {"seconds", "speed 2", "order 0 1\n" + patterns, {1, 1.0}, 51},
  };
  for (const Pass& p : passes) {
    const RenderSummary s = RenderModule(Module(p.body, p.header), p.length, {});
    EXPECT_EQ(s.end_tick - s.first_tick, p.ticks) << p.name;
    if (p.length.seconds > 0) {
      EXPECT_EQ(s.duration_ns, 1'000'000'000) << p.name;
    }
  }
}

TEST(ModuleRender, ASlowTimerModuleTicksAtTheStandardClocksRate) {
  const auto module = Module("order 0\npattern 0\n  00 0 C-4 01\n", "speed 1\nslow_timer on");
  std::vector<int16_t> samples;
  RenderSinks sinks;
  sinks.samples = [&](std::span<const int16_t> s) {
    samples.insert(samples.end(), s.begin(), s.end());
    return true;
  };
  const RenderSummary s = RenderModule(module, {}, sinks);
  // 64 sequencer ticks, one per 65,536 input clocks; the first is the third interrupt.
  EXPECT_EQ(s.first_tick, 3u);
  EXPECT_NEAR(s.duration_ns / 1e9, 64 * 65536.0 / 1193182.0, kTickSeconds);
  EXPECT_EQ(samples.size(), s.samples);
  EXPECT_NEAR(static_cast<double>(samples.size()), s.duration_ns / 1e9 * 3579545.0 / 72, 1.0);
}

// A host that plays `steps` interrupts and hands each view to the test.
struct ScriptHost final : ModuleProgramHost {
  std::function<void(uint64_t, const PlayerView&)> step;
  uint64_t last = 0;
  bool AfterInterrupt(pc::Machine&, uint64_t n, const InterruptClock&) override {
    step(n, ReadPlayerView());
    return n < last;
  }
};

TEST(ModuleRender, TheViewShowsTheComingLineAndJumpsMoveBetweenPatternEntries) {
  const auto module = Module(R"(
order 0 >2 1 2 >1
pattern 0
  00 4 C-4 01 C 40
pattern 1
  00 1 E-4 17 A 05
pattern 2
  00 2 --- ..
)",
                             "speed 2\ninstrument 17\n  hex 01 02 03 04 05 06 07 08 09 0A 0B");
  pc::Machine machine(pc::MachineConfig{.chip_sound = false});
  ScriptHost host;
  host.last = 12;
  std::vector<int> patterns;
  host.step = [&](uint64_t n, const PlayerView& v) {
    if (n == 0) {
      ASSERT_TRUE(v.line_pending);
      EXPECT_TRUE(v.pending[4].present);
      EXPECT_EQ(v.pending[4].note, 12);
      EXPECT_EQ(v.pending[4].octave, 3);
      EXPECT_EQ(v.pending[4].instrument, 1);
      EXPECT_EQ(v.pending[4].effect, 0xC);
      EXPECT_EQ(v.pending[4].parameter, 40);
      EXPECT_FALSE(v.pending[0].present);
    }
    if (n == 1) {
      EXPECT_FALSE(v.line_pending);  // countdown tick next
      EXPECT_TRUE(v.levels[4].key_on);
      EXPECT_EQ(v.levels[4].volume, 40);
    }
    if (n == 2 || n == 6 || n == 10) {
      patterns.push_back(v.position.pattern);
      JumpToOrder(n == 10 ? -1 : +1);
      const PlayerView after = ReadPlayerView();
      EXPECT_FALSE(after.levels[4].key_on);
      EXPECT_EQ(after.position.line, 0);
      EXPECT_TRUE(after.line_pending || after.position.pattern == 0);
    }
    if (n == 3) {
      // Entry 1 jumps to entry 2: pattern 1, whose record names instrument 17.
      EXPECT_EQ(v.position.order_position, 2);
      EXPECT_EQ(v.position.pattern, 1);
    }
    if (n == 7) {
      EXPECT_EQ(v.position.order_position, 3);
    }
    if (n == 11) {
      EXPECT_EQ(v.position.order_position, 2);  // back to the pattern entry before
    }
  };
  ASSERT_EQ(RunModuleProgram(machine, module, host), 0);
  EXPECT_EQ(patterns, (std::vector<int>{0, 1, 2}));
}

}  // namespace
}  // namespace host::player
