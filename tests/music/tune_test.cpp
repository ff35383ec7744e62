// The built-in tune as the program holds it, and what it sounds like on the chip: a note struck
// again restarts its envelope.
#include <gtest/gtest.h>

#include <cmath>

#include "assets/assets.h"
#include "music/music.h"
#include "music/player_state.h"
#include "music/sequencer.h"
#include "player_fixture.h"
#include "support/problem_print.h"

namespace {

using music_test::MakeModule;
using music_test::RunProgram;

TEST(BuiltinTune, HasTheRequiredStructureAndZeroPadding) {
  const std::vector<uint8_t> module(Tune, Tune + 2074);
  EXPECT_EQ(formats::radtext::CheckBuiltinTuneStructure(module), problem::Problems{});
  for (int i = 2074; i < 2085; ++i) EXPECT_EQ(Tune[i], 0) << i;
}

TEST(BuiltinTune, PlaysItsOrderListAndLoopsAfter46Seconds) {
  std::vector<uint16_t> orders;
  RunProgram([&](pc::Machine&) {
    MusicInstall();
    ASSERT_EQ(MusicStart(Tune), StartOk);
    // 2,304 ticks at 50 per second are 46.08 s.
    for (int tick = 1; tick <= 2304 + 1; ++tick) {
      MusicTick();
      if (orders.empty() || orders.back() != OrderPosition) orders.push_back(OrderPosition);
    }
  });
  EXPECT_EQ(orders, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 0}));
}

double Rms(const std::vector<int16_t>& samples, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(samples[i]) * samples[i];
  return std::sqrt(sum / double(to - from));
}

TEST(ChipOutput, ANoteStruckAgainRestartsItsEnvelope) {
  // Instrument 2 decays away within a few tenths of a second; line 8 strikes it again.
  static std::vector<uint8_t> module;
  module = MakeModule("order 0\npattern 0\n  00 0 A-4 02\n  08 0 A-4 02\n");
  pc::Machine machine;
  std::vector<pc::ChipWrite> key_writes;
  bool recording = false;
  machine.OnChipWrite([&](const pc::ChipWrite& w) {
    if (recording && w.reg == 0xB0) key_writes.push_back(w);
  });
  std::vector<int16_t> samples;
  RunProgram(machine, [&](pc::Machine& m) {
    MusicInstall();
    ASSERT_EQ(MusicStart(module.data()), StartOk);
    recording = true;
    m.AdvanceTo(1'200'000'000);
    m.RenderChip(1'200'000'000, samples);
    recording = false;
  });
  // Line 0: key off, key on; line 8: key off, key on.
  ASSERT_EQ(key_writes.size(), 4u);
  const pc::ChipWrite& off = key_writes[2];
  const pc::ChipWrite& on = key_writes[3];
  ASSERT_EQ(off.value & 0x20, 0);
  ASSERT_NE(on.value & 0x20, 0);
  constexpr double kSampleNs = 1e9 * 72 / 3579545;
  const auto sample_of = [&](pc::TimeNs t) { return static_cast<size_t>(double(t) / kSampleNs); };
  // The chip reads the key once per sample: the release must fall in an earlier sample.
  EXPECT_LT(sample_of(off.time_ns), sample_of(on.time_ns));
  const size_t strike = sample_of(on.time_ns) + 1;
  ASSERT_LT(strike + 1000, samples.size());
  const double before = Rms(samples, strike - 1000, strike - 2);
  const double after = Rms(samples, strike + 2, strike + 1000);
  const double first =
      Rms(samples, sample_of(key_writes[1].time_ns) + 2, sample_of(key_writes[1].time_ns) + 1000);
  EXPECT_GT(after, 20 * before + 1);
  EXPECT_GT(after, 0.5 * first);
}

}  // namespace
