#include "host/player/player_access.h"

#include "music/opl_voices.h"
#include "music/player_state.h"
#include "music/sequencer.h"
#include "pc/pc.h"

namespace host::player {

namespace {
constexpr uint8_t kJumpEntry = 0x80;
constexpr uint8_t kLastRecord = 0x80;
constexpr uint8_t kKeyOnBit = 0x20;
constexpr uint8_t kLastLine = LinesPerPattern - 1;
}  // namespace

PlayerPosition ReadPlayerPosition() {
  PlayerPosition p;
  p.playing = Playing != 0;
  p.tick_every_interrupt = TickEveryInterrupt != 0;
  p.tick_accumulator = TickAccumulator;
  p.timer_divisor = TimerDivisor;
  p.order_position = OrderPosition;
  p.order_length = OrderLength;
  if (OrderList != nullptr && OrderPosition < OrderLength &&
      (OrderList[OrderPosition] & kJumpEntry) == 0) {
    p.pattern = OrderList[OrderPosition];
  }
  p.line = CurrentLine;
  p.speed = Speed;
  p.countdown = SpeedCountdown;
  return p;
}

PlayerView ReadPlayerView() {
  PlayerView view;
  view.position = ReadPlayerPosition();
  for (uint8_t c = 0; c < opl2::kChannelCount; ++c) {
    view.levels[c].key_on = (ChannelState[c].FreqHigh & kKeyOnBit) != 0;
    view.levels[c].volume = static_cast<uint8_t>(63 - (ChannelState[c].CarrierLevel & 63));
  }
  // The player only ever reads a module that passed the checker, so the records at
  // PatternPointer lie inside it and end with a last-record mark.
  if (view.position.playing && SpeedCountdown == 0 && PatternPointer != nullptr &&
      (PatternPointer[0] & 0x7F) == CurrentLine) {
    view.line_pending = true;
    const uint8_t* record = PatternPointer + 1;
    for (;;) {
      const uint8_t channel = record[0] & 0x0F;
      const uint8_t note_byte = record[1];
      const uint8_t instrument_effect = record[2];
      const bool has_parameter = (instrument_effect & 0x0F) != 0;
      if (channel < opl2::kChannelCount) {
        ChannelEvent& e = view.pending[channel];
        e.present = true;
        e.note = note_byte & 0x0F;
        e.octave = (note_byte >> 4) & 7;
        e.instrument = static_cast<uint8_t>(16 * (note_byte >> 7) + (instrument_effect >> 4));
        e.effect = instrument_effect & 0x0F;
        e.parameter = has_parameter ? record[3] : 0;
      }
      const bool last = (record[0] & kLastRecord) != 0;
      record += has_parameter ? 4 : 3;
      if (last) break;
    }
  }
  return view;
}

bool InterruptRanTick(const PlayerPosition& after) {
  // The clock's accumulator wraps (ends below the divisor) on the interrupts it hands on to the
  // standard-rate handler; a slow-timer module ticks only on those.
  return after.tick_every_interrupt || after.tick_accumulator < after.timer_divisor;
}

bool NextInterruptRunsTick(const PlayerPosition& after) {
  const uint16_t next = static_cast<uint16_t>(after.tick_accumulator + after.timer_divisor);
  return after.tick_every_interrupt || next < after.timer_divisor;
}

bool NotePassProgress(PassTracker& tracker, const PlayerPosition& before,
                      const PlayerPosition& after) {
  if (!after.playing) return false;
  if (InterruptRanTick(after) && before.countdown == 0) {
    // A line tick. It moved to another order entry at the pattern's end, or on a break, which
    // alone sets the countdown to the full speed rather than speed - 1.
    const bool moved = before.line == kLastLine || after.countdown == after.speed;
    if (moved && after.order_position <= before.order_position) tracker.wrap_pending = true;
  }
  if (tracker.wrap_pending && after.countdown == 0) {
    tracker.wrap_pending = false;
    ++tracker.passes_completed;
    return true;
  }
  return false;
}

void JumpToOrder(int direction) {
  if (Playing == 0 || OrderLength == 0) return;
  DisableInterrupts();
  if (direction < 0) {
    // Back to the nearest earlier pattern entry; entry 0 always is one. NextOrder then moves
    // from the position just before it.
    uint16_t p = OrderPosition;
    for (uint16_t steps = 0; steps < OrderLength; ++steps) {
      p = p == 0 ? static_cast<uint16_t>(OrderLength - 1) : static_cast<uint16_t>(p - 1);
      if ((OrderList[p] & kJumpEntry) == 0) break;
    }
    OrderPosition = p == 0 ? static_cast<uint16_t>(OrderLength - 1) : static_cast<uint16_t>(p - 1);
  }
  for (uint8_t c = 0; c < ChannelCount; ++c) KeyOff(c);
  NextOrder();
  CurrentLine = 0;
  SpeedCountdown = 0;
  EnableInterrupts();
}

}  // namespace host::player
