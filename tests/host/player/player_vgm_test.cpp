// A module's chip log as retrace-play writes it, read back with the project's own reader: the
// loop point where the order list starts over, and the tag.
#include "host/player/player_vgm.h"
#include "support/problem_print.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>

#include "formats/chiplog/vgm_file.h"
#include "formats/chiplog/vgm_reader.h"
#include "formats/rad/module_check.h"
#include "formats/radtext/modtext.h"
#include "module_fixture.h"
#include "temp_files.h"

namespace host::player {

RETRACE_REMOVE_TEMP_FILES_AT_END("player_vgm_test_");

namespace {

std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "player_vgm_test_" + std::to_string(getpid()) + "_" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
}

// Pattern 0 breaks on its line 3 (4 lines of speed 2 and one tick more, 9 ticks); pattern 1 plays
// all 64 lines (128 ticks); pattern 2 breaks at once into line 62 of the next entry (3 ticks).
const char* const kPatterns = R"(
pattern 0
  00 0 C-4 01
  03 0 E-4 .. D 00
pattern 1
  00 0 G-4 01
  20 1 A-4 01
  40 2 C-5 01
pattern 2
  00 0 A-4 01 D 62
)";

struct Log {
  std::vector<formats::chiplog::LogWrite> writes;
  uint64_t total = 0;
  bool looped = false;
  uint64_t loop_time = 0;
  uint32_t loop_samples = 0;
  formats::chiplog::Gd3Tag tag;
};

Log RenderAndRead(const std::vector<uint8_t>& module, const RenderLength& length,
                  const std::string& description = "") {
  const std::string path = TempPath("module.vgm");
  PlayerVgm vgm;
  problem::Problem error;
  EXPECT_TRUE(vgm.Open(path, length.seconds, error)) << error;
  RenderSinks sinks;
  sinks.writes = [&](const TickedWrite& w) { vgm.OnWrite(w); };
  sinks.lines = [&](const LineAhead& line) { vgm.OnLine(line); };
  const RenderSummary summary = RenderModule(module, length, sinks);
  EXPECT_TRUE(summary.started);
  EXPECT_TRUE(vgm.Finish(summary.duration_ns, description, "a.rad", error)) << error;

  Log log;
  std::optional<problem::Problem> opened;
  auto source = formats::chiplog::OpenVgmFile(path, opened);
  EXPECT_TRUE(source) << problem::TextOf(opened);
  if (!source) return log;
  formats::chiplog::VgmReader reader(*source);
  EXPECT_TRUE(reader.Begin()) << problem::TextOf(reader.problem());
  formats::chiplog::LogWrite w;
  while (reader.Next(w)) log.writes.push_back(w);
  EXPECT_TRUE(reader.Ended()) << problem::TextOf(reader.problem());
  log.total = reader.EndVgmTime();
  log.looped = reader.has_loop();
  EXPECT_EQ(reader.loop_reached(), log.looped);
  log.loop_time = reader.loop_vgm_time();
  log.loop_samples = reader.header_loop_samples();
  EXPECT_TRUE(reader.ReadGd3(log.tag));
  return log;
}

// The (register, value) pairs written in [from, to) of VGM time. Key-offs are left out: they
// carry the frequency bits of whatever note played before, which the first time round is one from
// before the loop.
std::vector<std::pair<uint8_t, uint8_t>> Between(const Log& log, uint64_t from, uint64_t to) {
  std::vector<std::pair<uint8_t, uint8_t>> out;
  for (const formats::chiplog::LogWrite& w : log.writes) {
    const bool key_off = w.reg >= 0xB0 && w.reg <= 0xB8 && !(w.value & 0x20);
    if (w.vgm_time >= from && w.vgm_time < to && !key_off) out.emplace_back(w.reg, w.value);
  }
  return out;
}

TEST(PlayerVgm, LoopsWhereTheOrderListStartsOver) {
  struct Case {
    const char* name;
    std::string order;
    int loops;
    int loop_tick;  // where the loop goes back to, in ticks from the start
    int total_ticks;
  };
  const Case cases[] = {
      {"wrap to the first entry", "order 0 1", 1, 0, 9 + 128},
      {"wrap to the first entry, two passes", "order 0 1", 2, 0, 2 * (9 + 128)},
      // The jump at the end goes back to entry 1: the tune loops over pattern 1 alone.
      {"jump back", "order 0 1 >1", 2, 9, 9 + 128 + 128},
      // A break on the last entry wraps into line 62 of entry 0: the loop goes back to where that
      // line was first played.
      {"break into a line", "order 1 2", 2, 124, 128 + 3 + (4 + 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Log log = RenderAndRead(Module(c.order + kPatterns), {c.loops, 0});
    const double tick_samples = kTickSeconds * 44100;
    EXPECT_NEAR(static_cast<double>(log.total), c.total_ticks * tick_samples, 1.0);
    ASSERT_TRUE(log.looped);
    EXPECT_NEAR(static_cast<double>(log.loop_time), c.loop_tick * tick_samples, 1.0);
    // The header's loop length reaches from there to the end exactly.
    EXPECT_EQ(log.loop_samples, log.total - log.loop_time);
  }
  // After the jump back, the loop (pattern 1) plays twice: the same writes both times.
  const Log jump = RenderAndRead(Module(std::string("order 0 1 >1") + kPatterns), {2, 0});
  // Split half a tick before the second time round, clear of the rounding of either time.
  const uint64_t split = jump.loop_time + static_cast<uint64_t>(127.5 * kTickSeconds * 44100);
  const auto first = Between(jump, jump.loop_time, split);
  const auto second = Between(jump, split, jump.total);
  ASSERT_GT(first.size(), 10u);
  EXPECT_EQ(first, second);
}

TEST(PlayerVgm, ARenderCutAtATimeHasNoLoopAndTheTagNamesTheModule) {
  const Log cut = RenderAndRead(Module(std::string("order 0 1") + kPatterns), {1, 1.5},
                                "  a  tune\tby   someone ");
  EXPECT_FALSE(cut.looped);
  EXPECT_EQ(cut.total, 66150u);  // 1.5 s
  EXPECT_EQ(cut.tag.title, "a tune by someone");
  EXPECT_EQ(cut.tag.system, "IBM PC (OPL2)");
  EXPECT_EQ(cut.tag.creator, "retrace-play");
  EXPECT_EQ(ChipLogTitle("", "tune.rad"), "tune.rad");
}

}  // namespace
}  // namespace host::player
