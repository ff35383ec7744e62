// Far memory accessors: the program reaches PC memory only through these.
#include <cstdio>

#include "pc/machine_state.h"

using pc::Current;

namespace {
// Changes to the interrupt vector table show in the log with the entry's new value.
void LogVectorWrite(pc::Machine::Impl& m, uint32_t linear) {
  if (linear >= 0x400 || !m.log_sinks.Any()) return;
  const uint8_t vector = static_cast<uint8_t>(linear / 4);
  const FarPtr entry = m.Vector(vector);
  char line[40];
  std::snprintf(line, sizeof line, "vector %02x %04x:%04x", vector, entry.segment, entry.offset);
  m.Log(line);
}
}  // namespace

uint8_t FarReadByte(FarPtr base, uint16_t offset) {
  const pc::Machine::Impl& m = Current();
  return m.Read8(m.Linear(base, offset));
}

void FarWriteByte(FarPtr base, uint16_t offset, uint8_t value) {
  pc::Machine::Impl& m = Current();
  const uint32_t linear = m.Linear(base, offset);
  m.Write8(linear, value);
  LogVectorWrite(m, linear);
}

uint16_t FarReadWord(FarPtr base, uint16_t offset) {
  const pc::Machine::Impl& m = Current();
  return m.Read16(m.Linear(base, offset));
}

void FarWriteWord(FarPtr base, uint16_t offset, uint16_t value) {
  pc::Machine::Impl& m = Current();
  const uint32_t linear = m.Linear(base, offset);
  m.Write16(linear, value);
  LogVectorWrite(m, linear);
}
