// The lowest layer of the player: every chip access goes through OplWrite; above it the voice
// operations on the nine melodic channels work from shadow copies of three registers per channel,
// since the chip's registers cannot be read back.
#pragma once

#include <stdint.h>

constexpr uint8_t ChannelCount = 9;

// Shadows and effect state of one channel, in this field order.
struct ChannelRecord {
  uint8_t CarrierLevel;  // last value written to the carrier's 0x40-group register
  uint8_t FreqLow;       // last value written to 0xA0 + channel
  uint8_t FreqHigh;      // last value written to 0xB0 + channel
  int8_t PortaSpeed;     // tone portamento step per tick
  uint8_t PortaTargetLow;
  uint8_t PortaTargetHigh;
  uint8_t PortaActive;  // tone portamento runs during the current line
  int8_t PitchSlide;    // PitchValue change per tick
  int8_t VolumeSlide;   // volume change per tick; positive lowers the volume
};

extern ChannelRecord ChannelState[ChannelCount];

extern const uint16_t OplBasePort;
extern const uint8_t OperatorOffsets[ChannelCount];
// F-numbers of notes 1..12 (index 0 is note 1): C#, D, .., B, and the C above.
extern const uint16_t NoteFNumbers[12];

// A linear pitch: block * 344 + (F-number - 342). One block spans F-numbers 342..685.
constexpr uint16_t PitchBlockSteps = 344;
constexpr uint16_t PitchFNumberBase = 342;

void OplWrite(uint8_t reg, uint8_t value);
void SilenceChip();
void InitChip();
void LoadInstrument(uint8_t channel, uint8_t instrument);
void KeyOff(uint8_t channel);
void NoteOn(uint8_t channel, uint8_t note, uint8_t octave);
uint16_t GetPitch(uint8_t channel);
void SetPitch(uint8_t channel, uint16_t pitch);
void SetVolume(uint8_t channel, uint8_t volume);

inline uint16_t PortaTarget(const ChannelRecord& channel) {
  return static_cast<uint16_t>(channel.PortaTargetLow | (channel.PortaTargetHigh << 8));
}
inline void SetPortaTarget(ChannelRecord& channel, uint16_t pitch) {
  channel.PortaTargetLow = static_cast<uint8_t>(pitch & 0xFF);
  channel.PortaTargetHigh = static_cast<uint8_t>(pitch >> 8);
}
