// Far memory accessors: the program reaches PC memory only through these.
#include "pc/machine_state.h"

using pc::Current;

uint8_t FarReadByte(FarPtr base, uint16_t offset) {
  const pc::Machine::Impl& m = Current();
  return m.Read8(m.Linear(base, offset));
}

void FarWriteByte(FarPtr base, uint16_t offset, uint8_t value) {
  pc::Machine::Impl& m = Current();
  m.Write8(m.Linear(base, offset), value);
}

uint16_t FarReadWord(FarPtr base, uint16_t offset) {
  const pc::Machine::Impl& m = Current();
  return m.Read16(m.Linear(base, offset));
}

void FarWriteWord(FarPtr base, uint16_t offset, uint16_t value) {
  pc::Machine::Impl& m = Current();
  m.Write16(m.Linear(base, offset), value);
}
