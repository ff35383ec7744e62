#include "music/player_clock.h"

#include "music/music.h"
#include "music/opl_voices.h"
#include "music/player_state.h"
#include "music/sequencer.h"
#include "pc/pc.h"

uint8_t Installed PROGRAM_STATE;
uint8_t Playing PROGRAM_STATE;
uint8_t TickEveryInterrupt PROGRAM_STATE;
uint16_t TickAccumulator PROGRAM_STATE;
uint16_t TimerDivisor PROGRAM_STATE;
FarPtr SavedTimerVector PROGRAM_STATE;
FarPtr SavedExitHook PROGRAM_STATE;

// Interrupt vector 8 (IRQ 0, the timer) in the vector table at 0000:0000.
static constexpr FarPtr VectorTable = {0, 0};
static constexpr uint16_t TimerVectorOffsetWord = 0x20;
static constexpr uint16_t TimerVectorSegmentWord = 0x22;

static constexpr uint16_t TimerControlPort = 0x43;
static constexpr uint16_t TimerChannel0Port = 0x40;
// Channel 0, low byte then high byte, mode 3 (square wave), binary count.
static constexpr uint8_t TimerChannel0Mode3 = 0x36;
// The divisor's dividend: a rounded figure a little below the timer's 1,193,182 Hz input
// clock, so 50 Hz gives 23,861 (about 50.0055 interrupts per second).
static constexpr uint32_t TimerDividend = 1193080;

static constexpr uint16_t InterruptControllerPort = 0x20;
static constexpr uint8_t EndOfInterrupt = 0x20;

void SetTimerRate(uint16_t rate_hz) {
  const uint16_t divisor = static_cast<uint16_t>(TimerDividend / rate_hz);
  PortOut(TimerControlPort, TimerChannel0Mode3);
  PortOut(TimerChannel0Port, static_cast<uint8_t>(divisor & 0xFF));
  PortOut(TimerChannel0Port, static_cast<uint8_t>(divisor >> 8));
  TimerDivisor = divisor;
  TickAccumulator = 0;
}

void ResetTimerRate() {
  // A divisor of 0 counts 65,536 input clocks: the standard 18.2 Hz.
  PortOut(TimerControlPort, TimerChannel0Mode3);
  PortOut(TimerChannel0Port, 0);
  PortOut(TimerChannel0Port, 0);
}

void MusicTimerHandler() {
  TickAccumulator = static_cast<uint16_t>(TickAccumulator + TimerDivisor);
  // Each wrap of the 16-bit sum marks another 65,536 timer input clocks: one period of the
  // standard clock, when the replaced handler is due.
  const bool standard_period_due = TickAccumulator < TimerDivisor;
  if (TickEveryInterrupt == 1 || standard_period_due) MusicTick();
  if (standard_period_due) {
    ChainInterrupt(SavedTimerVector);
    return;
  }
  PortOut(InterruptControllerPort, EndOfInterrupt);
}

void MusicInstall() {
  if (Installed == 1) return;
  DisableInterrupts();
  SavedTimerVector.offset = FarReadWord(VectorTable, TimerVectorOffsetWord);
  SavedTimerVector.segment = FarReadWord(VectorTable, TimerVectorSegmentWord);
  SavedExitHook = GetExitHook();
  SetExitHook(FarProcedureAddress(MusicExitHook));
  const FarPtr handler = InterruptHandlerAddress(MusicTimerHandler);
  FarWriteWord(VectorTable, TimerVectorOffsetWord, handler.offset);
  FarWriteWord(VectorTable, TimerVectorSegmentWord, handler.segment);
  SetTimerRate(PlayerRateHz);
  Installed = 1;
  EnableInterrupts();
}

void MusicStop() {
  Playing = 0;
  SilenceChip();
}

void MusicUninstall() {
  if (Installed == 0) return;
  DisableInterrupts();
  FarWriteWord(VectorTable, TimerVectorOffsetWord, SavedTimerVector.offset);
  FarWriteWord(VectorTable, TimerVectorSegmentWord, SavedTimerVector.segment);
  ResetTimerRate();
  EnableInterrupts();
  Installed = 0;
}

void MusicExitHook() {
  // The run-time goes on to the hook that was registered before ours once this one returns.
  SetExitHook(SavedExitHook);
  MusicStop();
  MusicUninstall();
}
