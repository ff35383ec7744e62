// Fades clamp each component to the level; the colour ring turns one entry a tick and rests once
// in 33 ticks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "assets/assets.h"
#include "display/display.h"
#include "effects/palette.h"
#include "support/show_capture.h"

namespace {

using show_test::Frames;

struct PaletteWrite {
  uint8_t index, red, green, blue;
  bool operator==(const PaletteWrite&) const = default;
};

// Runs body and rebuilds whole palette entries from its port traffic. The hook captures nothing,
// so it reaches its state through statics; writes points at the local result and is good only
// during this call.
std::vector<PaletteWrite> RecordPaletteWrites(pc::Machine& m, void (*body)()) {
  static std::vector<PaletteWrite>* writes;
  static std::vector<uint8_t> pending;
  std::vector<PaletteWrite> result;
  writes = &result;
  pending.clear();
  m.OnPort([](const pc::PortEvent& e) {
    // A write to 0x3C8 selects an entry and drops any unfinished triple.
    if (e.port == 0x3C8) pending.assign(1, e.value);
    if (e.port == 0x3C9) {
      pending.push_back(e.value);
      if (pending.size() == 4) {
        writes->push_back({pending[0], pending[1], pending[2], pending[3]});
        // The VGA moves on to the next entry after three components, so a run of triples behind a
        // single index is recorded under rising indices, wrapping from 255 to 0.
        pending.assign(1, static_cast<uint8_t>(pending[0] + 1));
      }
    }
  });
  m.Run(body);
  return result;
}

// Expected colour at ring position p, which must lie in 0..31. Each quarter of eight positions is
// a ramp: green up, green down, blue up, blue down. Position 10 gives q = 1 and v = 16, hence
// green 47.
uint8_t RingComponent(int p, int component) {
  const int q = p / 8, v = 8 * (p % 8);
  const int values[4][3] = {{0, v, 0}, {0, 63 - v, 0}, {0, 0, v}, {0, 0, 63 - v}};
  return static_cast<uint8_t>(values[q][component]);
}

TEST(Fade, FrameKOfTheFadeInShowsLevelKClampedPerComponent) {
  pc::Machine m;
  show_test::RunCapturing(
      +[] {
        SetVideoMode(0x13);
        for (uint8_t i = 0; i <= 34; ++i) SetPaletteEntry(i, 0, 0, 0);
        FadeIn();
      },
      m);
  ASSERT_EQ(Frames().size(), 64u);  // frames 1..63 scanned while the fade ran
  for (int k = 1; k <= 63; ++k) {
    for (int i = 1; i <= 34; ++i) {
      for (int c = 0; c < 3; ++c) {
        // TargetPalette starts at entry 1, hence i - 1. A target of 48 shows 20 in frame 20 and
        // stays at 48 from frame 48 on.
        ASSERT_EQ(Frames()[k].palette[i][c], std::min<int>(TargetPalette[3 * (i - 1) + c], k))
            << "frame " << k << " entry " << i;
      }
    }
    // The components are unsigned, so a zero sum means all three are zero: entry 0 stays black.
    EXPECT_EQ(Frames()[k].palette[0][0] + Frames()[k].palette[0][1] + Frames()[k].palette[0][2], 0);
  }
  EXPECT_EQ(m.RetraceCount(), 64u);
  // Every entry but 34 has reached its target by level 49; 34 only at 63.
  for (int i = 1; i <= 33; ++i) EXPECT_EQ(Frames()[49].palette[i][0], TargetPalette[3 * (i - 1)]);
  EXPECT_EQ(Frames()[62].palette[34][0], 62);
  EXPECT_EQ(Frames()[63].palette[34][0], 63);
}

TEST(Fade, FadeOutStartsFromTheTargetsEndsBlackAndTouchesOnlyEntries1To34) {
  pc::Machine m;
  const auto writes = RecordPaletteWrites(
      m, +[] { FadeOut(); });
  // 64 levels with 34 entries each; the writes of level step s start at 34 * s, so the last pass
  // starts at 63 * 34.
  ASSERT_EQ(writes.size(), 64u * 34u);
  for (int i = 1; i <= 34; ++i) {
    const PaletteWrite first = writes[i - 1];
    EXPECT_EQ(first,
              (PaletteWrite{static_cast<uint8_t>(i), TargetPalette[3 * (i - 1)],
                            TargetPalette[3 * (i - 1) + 1], TargetPalette[3 * (i - 1) + 2]}));
    EXPECT_EQ(writes[63 * 34 + i - 1], (PaletteWrite{static_cast<uint8_t>(i), 0, 0, 0}));
  }
  for (const auto& w : writes) EXPECT_TRUE(w.index >= 1 && w.index <= 34);
}

TEST(ColourRing, PhasePutsRingPositionPIntoEntry48PlusPPlusPhaseInItsWriteOrder) {
  struct Case {
    uint8_t phase;
  };
  for (uint8_t phase : {0, 5, 31, 32}) {
    pc::Machine m;
    static uint8_t set_phase;
    // The body is a plain function pointer and cannot capture phase, so it is passed through a
    // static.
    set_phase = phase;
    const auto writes = RecordPaletteWrites(
        m, +[] {
          CyclePhase = set_phase;
          CycleColours();
        });
    ASSERT_EQ(writes.size(), 32u);
    const int effective = phase % 32;  // phase 32 writes what phase 0 writes
    for (int n = 0; n < 32; ++n) {
      // Each group of four writes takes one position from every quarter of the ring. Write 5 is
      // position 9, which at phase 5 lands in entry 48 + 14 = 62.
      const int p = (n % 4) * 8 + n / 4;  // positions 0, 8, 16, 24, 1, 9, ...
      const PaletteWrite expected{static_cast<uint8_t>(48 + (p + effective) % 32),
                                  RingComponent(p, 0), RingComponent(p, 1), RingComponent(p, 2)};
      EXPECT_EQ(writes[n], expected) << "phase " << int(phase) << " write " << n;
    }
  }
}

TEST(ColourRing, TicksTurnTheRingOneEntryUpwardAndRestOnceIn33) {
  pc::Machine m;
  static std::vector<uint8_t> phases;
  phases.clear();
  show_test::RunCapturing(
      +[] {
        SetVideoMode(0x13);
        for (int t = 0; t < 34; ++t) {
          // Noted before the tick, so phases[t] is the phase that tick t starts with. The 34th
          // sample must match the first, which closes the cycle of 33.
          phases.push_back(CyclePhase);
          AnimationTick();
        }
      },
      m);
  EXPECT_EQ(m.RetraceCount(), 68u);
  EXPECT_EQ(phases[33], phases[0]);
  // Frame 2t+1 shows tick t's colours. Entry 48 holds ring position (32 - phase) mod 32.
  for (int t = 0; t < 34; ++t) {
    // Solves (p + phase) % 32 = 0 for p. The inner remainder folds phase 32 onto 0, the outer one
    // turns 32 into 0. Phase 5 gives position 27, where blue is 63 - 24 = 39.
    const int p = (32 - phases[t] % 32) % 32;
    EXPECT_EQ(Frames()[2 * t + 1].palette[48][1], RingComponent(p, 1)) << t;
    EXPECT_EQ(Frames()[2 * t + 1].palette[48][2], RingComponent(p, 2)) << t;
  }
  // Ticks with phase 32 and 0 show the same colours: the one rest.
  EXPECT_EQ(phases[32], 32);
  // Frames 65 and 67 belong to ticks 32 and 33; 768 bytes are all 256 entries of three components.
  // Frame 63, from tick 31, must differ, so the rest lasts a single tick.
  EXPECT_EQ(0, std::memcmp(Frames()[65].palette, Frames()[67].palette, 768));
  EXPECT_NE(0, std::memcmp(Frames()[63].palette, Frames()[65].palette, 768));
}

}  // namespace
