#include "effects/palette.h"

#include "assets/assets.h"
#include "display/display.h"

uint8_t CyclePhase PROGRAM_STATE;

static constexpr uint8_t RingFirstEntry = 48;
static constexpr uint8_t RingLastEntry = 79;
static constexpr uint8_t RingEntries = 32;
static constexpr uint8_t FadeFirstEntry = 1;
static constexpr uint8_t FadeLastEntry = 34;
static constexpr uint8_t FadeLevels = 64;
// 33 phases: phase 32 writes what phase 0 writes, so the ring rests one tick in 33.
static constexpr uint8_t LastCyclePhase = 32;

static uint8_t NextRingEntry(uint8_t e) {
  e = e + 8;
  if (e > RingLastEntry) e = e - RingEntries;
  return e;
}

// Entry 48 + ((p + CyclePhase) mod 32) gets ring position p: green up, green down, blue up,
// blue down, 8 steps each; written in the order of positions 0, 8, 16, 24, 1, 9, ...
void CycleColours() {
  for (uint8_t k = 0; k < 8; ++k) {
    const uint8_t v = 8 * k;
    uint8_t e = RingFirstEntry + k + CyclePhase;
    if (e > RingLastEntry) e = e - RingEntries;
    SetPaletteEntry(e, 0, v, 0);
    e = NextRingEntry(e);
    SetPaletteEntry(e, 0, 63 - v, 0);
    e = NextRingEntry(e);
    SetPaletteEntry(e, 0, 0, v);
    e = NextRingEntry(e);
    SetPaletteEntry(e, 0, 0, 63 - v);
  }
}

void AnimationTick() {
  CycleColours();
  WaitRetrace();
  WaitRetrace();
  CyclePhase = CyclePhase + 1;
  if (CyclePhase > LastCyclePhase) CyclePhase = 0;
}

// Each component is clamped to the level, not scaled: the components rise together one unit per
// level and each stops at its own target.
static void SetFadeLevel(uint8_t level) {
  for (uint8_t i = FadeFirstEntry; i <= FadeLastEntry; ++i) {
    const uint8_t* target = &TargetPalette[3 * (i - 1)];
    const uint8_t red = target[0] > level ? level : target[0];
    const uint8_t green = target[1] > level ? level : target[1];
    const uint8_t blue = target[2] > level ? level : target[2];
    SetPaletteEntry(i, red, green, blue);
  }
  WaitRetrace();
}

void FadeIn() {
  for (uint8_t level = 0; level < FadeLevels; ++level) SetFadeLevel(level);
}

void FadeOut() {
  for (uint8_t level = FadeLevels; level-- > 0;) SetFadeLevel(level);
}
