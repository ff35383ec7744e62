// Where the chip's operator slots sit in the register map and which channel each belongs to.
#pragma once

#include <cstdint>

namespace opl2 {

// Register offset (added to 0x20, 0x40, 0x60, 0x80, 0xE0) of each slot.
inline constexpr int OffsetOfSlot(int slot) {
  return slot + 2 * (slot / 6);
}

// Slot addressed by a register offset, or -1 for the holes (0x06, 0x07, 0x0E, 0x0F, 0x16..0x1F).
inline constexpr int SlotOfOffset(int offset) {
  if (offset < 0 || offset >= 0x16 || (offset & 7) >= 6) return -1;
  return offset - 2 * (offset / 8);
}

// Within one bank: slots 0..17, channels 0..8.
inline constexpr int ChannelOfSlot(int slot) {
  return slot % 3 + 3 * (slot / 6);
}
inline constexpr int ModulatorSlotOfChannel(int channel) {
  return channel % 3 + 6 * (channel / 3);
}
inline constexpr int CarrierSlotOfChannel(int channel) {
  return ModulatorSlotOfChannel(channel) + 3;
}

// Both of the YMF262's banks: slots 18..35 and channels 9..17 are the second, laid out as the
// first.
inline constexpr int ChannelOfAnySlot(int slot) {
  return 9 * (slot / 18) + ChannelOfSlot(slot % 18);
}
inline constexpr int ModulatorSlotOfAnyChannel(int channel) {
  return 18 * (channel / 9) + ModulatorSlotOfChannel(channel % 9);
}

// Rhythm mode: the slots of the five percussion voices and their key bits in register 0xBD.
inline constexpr int kBassDrumModulatorSlot = 12;
inline constexpr int kHiHatSlot = 13;
inline constexpr int kTomTomSlot = 14;
inline constexpr int kBassDrumCarrierSlot = 15;
inline constexpr int kSnareDrumSlot = 16;
inline constexpr int kTopCymbalSlot = 17;

inline constexpr uint8_t kBassDrumKey = 0x10;
inline constexpr uint8_t kSnareDrumKey = 0x08;
inline constexpr uint8_t kTomTomKey = 0x04;
inline constexpr uint8_t kTopCymbalKey = 0x02;
inline constexpr uint8_t kHiHatKey = 0x01;

}  // namespace opl2
