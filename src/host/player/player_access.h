// The only host code that looks into the player's own state (music/player_state.h): a read-only
// view for the display and the render's pass counting, taken on the program thread between timer
// ticks, and the order jump that the live player's arrow keys ask for.
#pragma once

#include <array>
#include <cstdint>

#include "opl2/opl2.h"

namespace host::player {

// Where the sequencer stands, and the clock fields that tell whether an interrupt ran a tick.
struct PlayerPosition {
  bool playing = false;
  bool tick_every_interrupt = false;  // false for a slow-timer module
  uint16_t tick_accumulator = 0;
  uint16_t timer_divisor = 0;
  uint16_t order_position = 0;
  uint16_t order_length = 0;
  int pattern = -1;  // the pattern at order_position, -1 when there is none
  uint8_t line = 0;  // the line the next line tick plays
  uint8_t speed = 0;
  uint8_t countdown = 0;  // ticks before the next line tick
};

struct ChannelLevel {
  bool key_on = false;
  uint8_t volume = 0;  // 0..63, the carrier's attenuation turned round
};

// One channel record of the line about to be played.
struct ChannelEvent {
  bool present = false;
  uint8_t note = 0;  // 0 none, 1..12, 15 key off
  uint8_t octave = 0;
  uint8_t instrument = 0;
  uint8_t effect = 0;
  uint8_t parameter = 0;
};

struct PlayerView {
  PlayerPosition position;
  std::array<ChannelLevel, opl2::kChannelCount> levels{};
  // Filled when the next tick is a line tick with a line record: what it is about to play.
  bool line_pending = false;
  std::array<ChannelEvent, opl2::kChannelCount> pending{};
};

// From the program thread between ticks (never from another thread while the program runs).
PlayerPosition ReadPlayerPosition();
PlayerView ReadPlayerView();

// True when the interrupt that turned `before` into `after` ran the sequencer.
bool InterruptRanTick(const PlayerPosition& after);
// True when the interrupt after the one that left `after` will run the sequencer.
bool NextInterruptRunsTick(const PlayerPosition& after);

// Counts passes through the order list. A pass ends where the order list wraps: where the move to
// the next order entry (at a pattern's end or a break) lands on an entry at or before the one that
// was playing, after the last entry or through a jump entry.
struct PassTracker {
  bool wrap_pending = false;
  int passes_completed = 0;
};
// Call after every interrupt; returns true when a pass has just completed, that is, the next tick
// the sequencer runs plays the first line of the next pass.
bool NotePassProgress(PassTracker& tracker, const PlayerPosition& before,
                      const PlayerPosition& after);

// From the program thread between ticks: continue at the next (direction > 0) or previous order
// entry that holds a pattern, from its line 0 at the next tick, with every channel keyed off.
void JumpToOrder(int direction);

}  // namespace host::player
