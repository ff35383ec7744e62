// The BIOS: its vector table, its data area, the timer tick handler (18.2 Hz at the standard
// rate) and the keyboard handler that queues keystrokes.
#include "pc/machine_state.h"

namespace pc {

namespace {

// Entry points of the IBM PC/AT BIOS.
constexpr FarPtr kBiosTimerEntry = {0xFEA5, 0xF000};
constexpr FarPtr kBiosKeyboardEntry = {0xE987, 0xF000};
constexpr FarPtr kBiosVideoEntry = {0xF065, 0xF000};
constexpr FarPtr kBiosIretEntry = {0xFF53, 0xF000};
// DOS's own handlers, in its kernel segment.
constexpr uint16_t kDosSegment = 0x0070;
// Ticks in 24 hours at 1,193,182 / 65,536 Hz.
constexpr uint32_t kTicksPerDay = 0x1800B0;

// Set-1 make codes to the ASCII the BIOS stores with them (0 for keys without one).
uint8_t AsciiFor(uint8_t code) {
  static const char kRow1[] = "1234567890-=";
  static const char kRow2[] = "qwertyuiop[]";
  static const char kRow3[] = "asdfghjkl;'`";
  static const char kRow4[] = "\\zxcvbnm,./";
  if (code == 0x01) return 0x1B;
  if (code >= 0x02 && code <= 0x0D) return static_cast<uint8_t>(kRow1[code - 0x02]);
  if (code == 0x0E) return 0x08;
  if (code == 0x0F) return 0x09;
  if (code >= 0x10 && code <= 0x1B) return static_cast<uint8_t>(kRow2[code - 0x10]);
  if (code == 0x1C) return 0x0D;
  if (code >= 0x1E && code <= 0x29) return static_cast<uint8_t>(kRow3[code - 0x1E]);
  if (code >= 0x2B && code <= 0x35) return static_cast<uint8_t>(kRow4[code - 0x2B]);
  if (code == 0x39) return ' ';
  return 0;
}

void Iret() {}
void DosHandler() {}

}  // namespace

void Machine::Impl::BiosStart() {
  routines[Linear(kBiosIretEntry, 0)] = {Routine::kInterrupt, Iret};
  for (int v = 0; v < 256; ++v) SetVector(static_cast<uint8_t>(v), kBiosIretEntry);
  routines[Linear(kBiosTimerEntry, 0)] = {Routine::kInterrupt,
                                          [] { Current().BiosTimerInterrupt(); }};
  routines[Linear(kBiosKeyboardEntry, 0)] = {Routine::kInterrupt,
                                             [] { Current().BiosKeyboardInterrupt(); }};
  routines[Linear(kBiosVideoEntry, 0)] = {Routine::kInterrupt, Iret};
  SetVector(0x08, kBiosTimerEntry);
  SetVector(0x09, kBiosKeyboardEntry);
  SetVector(0x10, kBiosVideoEntry);
  for (uint8_t v : {0x20, 0x21, 0x23, 0x24, 0x2F}) {
    SetVector(v, RegisterRoutine(kDosSegment, {Routine::kInterrupt, DosHandler}));
  }

  Write16(kBdaKeyboardHead, 0x1E);
  Write16(kBdaKeyboardTail, 0x1E);
  Write16(kBdaKeyboardStart, 0x1E);
  Write16(kBdaKeyboardEnd, 0x3E);
  SetVideoMode(0x03);
}

void Machine::Impl::BiosTimerInterrupt() {
  uint32_t ticks = Read16(kBdaTickCount) | (static_cast<uint32_t>(Read16(kBdaTickCount + 2)) << 16);
  if (++ticks >= kTicksPerDay) {
    ticks = 0;
    Write8(kBdaMidnight, 1);
  }
  Write16(kBdaTickCount, static_cast<uint16_t>(ticks));
  Write16(kBdaTickCount + 2, static_cast<uint16_t>(ticks >> 16));
  Interrupt(0x1C);  // the user timer hook
  Out(0x20, 0x20);
}

void Machine::Impl::BiosKeyboardInterrupt() {
  const uint8_t code = In(0x60);
  if (code != 0xE0 && code != 0xE1 && (code & 0x80) == 0) {
    const uint16_t head = Read16(kBdaKeyboardHead);
    const uint16_t tail = Read16(kBdaKeyboardTail);
    uint16_t next = static_cast<uint16_t>(tail + 2);
    if (next >= Read16(kBdaKeyboardEnd)) next = Read16(kBdaKeyboardStart);
    if (next != head) {  // a full queue drops the key (the BIOS would beep)
      Write16(0x400u + tail, static_cast<uint16_t>(AsciiFor(code) | (code << 8)));
      Write16(kBdaKeyboardTail, next);
    }
  }
  Out(0x20, 0x20);
}

}  // namespace pc
