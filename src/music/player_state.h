// State shared by the player's parts: the module's layout found by MusicStart, the sequencer's
// position and the clock's flags. All of it is zero when the program starts.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "pc/pc.h"

constexpr uint8_t InstrumentRecordBytes = 11;
constexpr uint8_t HighestInstrument = 31;
constexpr uint8_t PatternCount = 32;
constexpr uint8_t LinesPerPattern = 64;

// --- module layout (MusicStart) ---
extern const uint8_t* Module;
// Where each instrument's 11-byte record lies, indexed by instrument number 1..31; null = empty.
extern const uint8_t* InstrumentTable[HighestInstrument + 1];
extern const uint8_t* OrderList;
extern uint16_t OrderLength;
extern const uint8_t* PatternTable;

// --- sequencer position ---
extern uint8_t Speed;
extern uint8_t SpeedCountdown;
extern uint16_t OrderPosition;
extern uint8_t CurrentLine;
extern const uint8_t* PatternPointer;  // null: the pattern has no more line records

// --- clock ---
extern uint8_t Installed;
extern uint8_t Playing;
extern uint8_t TickEveryInterrupt;
extern uint16_t TickAccumulator;
extern uint16_t TimerDivisor;
extern FarPtr SavedTimerVector;
extern FarPtr SavedExitHook;

// The start of a pattern's data, or null for an empty pattern (or a number the table lacks).
const uint8_t* PatternStart(uint8_t pattern);
