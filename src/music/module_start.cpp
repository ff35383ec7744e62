// MusicStart: checks a RAD 1.0 module and finds its instruments, order list and patterns in
// place. The module's length is never known, so nothing here copies or measures it.
#include "music/music.h"
#include "music/opl_voices.h"
#include "music/player_state.h"

const uint8_t* Module PROGRAM_STATE;
const uint8_t* InstrumentTable[HighestInstrument + 1] PROGRAM_STATE;
const uint8_t* OrderList PROGRAM_STATE;
uint16_t OrderLength PROGRAM_STATE;
const uint8_t* PatternTable PROGRAM_STATE;

static constexpr uint8_t VersionOffset = 16;
static constexpr uint8_t FlagsOffset = 17;
static constexpr uint8_t DescriptionOffset = 18;
static constexpr uint8_t RadVersion10 = 0x10;
static constexpr uint8_t FlagsSpeedMask = 0x1F;
static constexpr uint8_t FlagsSlowTimer = 0x40;
static constexpr uint8_t FlagsDescription = 0x80;

const uint8_t* PatternStart(uint8_t pattern) {
  // Pattern numbers above 31 are outside the table: such an entry plays as an empty pattern.
  if (pattern >= PatternCount) return nullptr;
  const uint16_t offset =
      static_cast<uint16_t>(PatternTable[2 * pattern] | (PatternTable[2 * pattern + 1] << 8));
  if (offset == 0) return nullptr;
  return Module + offset;
}

uint8_t MusicStart(const uint8_t* module) {
  if (Installed == 0) return StartNotInstalled;
  MusicStop();
  InitChip();
  Module = module;
  if (module[0] != 'R' || module[1] != 'A' || module[2] != 'D' || module[3] != ' ') {
    return StartBadSignature;
  }
  if (module[VersionOffset] != RadVersion10) return StartBadVersion;

  const uint8_t flags = module[FlagsOffset];
  Speed = flags & FlagsSpeedMask;
  TickEveryInterrupt = (flags & FlagsSlowTimer) ? 0 : 1;

  const uint8_t* cursor = module + DescriptionOffset;
  if (flags & FlagsDescription) {
    while (*cursor++ != 0) {
    }
  }
  for (;;) {
    const uint8_t number = *cursor++;
    if (number == 0) break;
    if (number <= HighestInstrument) InstrumentTable[number] = cursor;
    cursor += InstrumentRecordBytes;
  }
  OrderLength = *cursor++;
  OrderList = cursor;
  PatternTable = cursor + OrderLength;

  // Entry 0 is taken as a pattern number as it stands (an empty list has none to play).
  PatternPointer = OrderLength == 0 ? nullptr : PatternStart(OrderList[0]);
  OrderPosition = 0;
  SpeedCountdown = 0;
  CurrentLine = 0;
  Playing = 1;
  return StartOk;
}
