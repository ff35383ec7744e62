// What register writes share across the profiles' files (registers.cpp, ymf262_registers.cpp).
#pragma once

#include <cstdint>

#include "opl2/opl2.h"

namespace opl2 {

// The cached values of one operator (key scale, rates, base attenuation, increments) from its
// fields and its channel's frequency.
void RefreshOperator(Chip& chip, int slot);
void RefreshAllOperators(Chip& chip);
// The channel's key code from its block and F-number with NTS as it stands, and both its
// operators.
void RefreshChannel(Chip& chip, int channel_index);
// The key code a channel's frequency gives with NTS `note_select`: 2 x block + one F-number bit.
inline uint8_t KeyCodeOf(const Channel& channel, uint8_t note_select) {
  const int note_bit = note_select ? (channel.f_number >> 8) & 1 : (channel.f_number >> 9) & 1;
  return static_cast<uint8_t>(2 * channel.block + note_bit);
}
// 0x20, 0x40, 0x60, 0x80 or 0xE0 (`group`) of one slot.
void WriteOperatorField(Chip& chip, int slot, int group, uint8_t value);
void WriteTimerControl(Chip& chip, uint8_t value);  // 0x04

// The YMF262's register writes (ymf262_registers.cpp), and its routing after reset: every channel
// two-operator with CON = 0. Reset calls it for every profile; the OPL2 profiles do not read it.
void WriteYmf262Register(Chip& chip, uint16_t reg, uint8_t value);
void ResetYmf262Routing(Chip& chip);

}  // namespace opl2
