/*
 * Turns notes, volumes and linear pitches into register writes for the melodic voices. NoteOn and
 * LoadInstrument set a voice up and record what they wrote in ChannelState. KeyOff, SetPitch and
 * SetVolume start from those records, change some bits and keep the others, so they depend on what
 * the earlier calls left there.
 */
#include "music/opl_voices.h"

#include "music/player_state.h"
#include "pc/pc.h"

ChannelRecord ChannelState[ChannelCount] PROGRAM_STATE;

const uint16_t OplBasePort = 0x388;
const uint8_t OperatorOffsets[ChannelCount] = {0x20, 0x21, 0x22, 0x28, 0x29,
                                               0x2A, 0x30, 0x31, 0x32};
const uint16_t NoteFNumbers[12] = {363, 385, 408, 432, 458, 485, 514, 544, 577, 611, 647, 686};

// The chip needs time between a register select and its data, and after the data, before the
// next access; reads of the status port are the delay (one bus cycle each).
static constexpr uint8_t SelectDelayReads = 6;
static constexpr uint8_t DataDelayReads = 22;

static constexpr uint8_t KeyOnBit = 0x20;
static constexpr uint8_t FirstSilencedRegister = 0x20;
static constexpr uint8_t LastSilencedRegister = 0xF5;

static uint8_t ModulatorOffset(uint8_t channel) {
  // A carrier's registers lie three above its modulator's. Channel 3 has table entry 0x28, giving
  // offset 8: modulator level at 0x48, carrier level at 0x4B.
  return static_cast<uint8_t>(OperatorOffsets[channel] - 0x20);
}

void OplWrite(uint8_t reg, uint8_t value) {
  PortOut(OplBasePort, reg);
  for (uint8_t i = 0; i < SelectDelayReads; ++i) PortIn(OplBasePort);
  PortOut(OplBasePort + 1, value);
  for (uint8_t i = 0; i < DataDelayReads; ++i) PortIn(OplBasePort);
}

void SilenceChip() {
  // The range takes in 0xBD but not 0x01 or 0x08, which keep their settings. ChannelState is not
  // touched, so its values may differ from the chip's afterwards.
  for (uint16_t reg = FirstSilencedRegister; reg <= LastSilencedRegister; ++reg) {
    OplWrite(static_cast<uint8_t>(reg), 0);
  }
}

void InitChip() {
  OplWrite(0x01, 0x20);  // waveform selection enabled
  OplWrite(0x08, 0x00);  // composite sine mode off, note select 0
  OplWrite(0xBD, 0x00);  // rhythm mode off, shallow tremolo and vibrato
}

void LoadInstrument(uint8_t channel, uint8_t instrument) {
  // An instrument number out of range or without a record leaves the channel's previous sound in
  // place.
  if (instrument > HighestInstrument) return;
  const uint8_t* record = InstrumentTable[instrument];
  if (record == nullptr) return;
  ChannelState[channel].CarrierLevel = record[2];
  const uint8_t op = ModulatorOffset(channel);
  // Records store the carrier's byte before the modulator's in each pair, hence the crossed
  // indexes; byte 8 is the one value both operators share.
  OplWrite(static_cast<uint8_t>(0x20 + op), record[1]);
  OplWrite(static_cast<uint8_t>(0x23 + op), record[0]);
  OplWrite(static_cast<uint8_t>(0x40 + op), record[3]);
  OplWrite(static_cast<uint8_t>(0x43 + op), record[2]);
  OplWrite(static_cast<uint8_t>(0x60 + op), record[5]);
  OplWrite(static_cast<uint8_t>(0x63 + op), record[4]);
  OplWrite(static_cast<uint8_t>(0x80 + op), record[7]);
  OplWrite(static_cast<uint8_t>(0x83 + op), record[6]);
  OplWrite(static_cast<uint8_t>(0xE0 + op), record[10]);
  OplWrite(static_cast<uint8_t>(0xE3 + op), record[9]);
  OplWrite(static_cast<uint8_t>(0xC0 + channel), record[8]);
}

// Block and F-number bits stay as they were, so the note fades out at its own pitch.
void KeyOff(uint8_t channel) {
  ChannelRecord& state = ChannelState[channel];
  state.FreqHigh = static_cast<uint8_t>(state.FreqHigh & ~KeyOnBit);
  OplWrite(static_cast<uint8_t>(0xB0 + channel), state.FreqHigh);
}

void NoteOn(uint8_t channel, uint8_t note, uint8_t octave) {
  ChannelRecord& state = ChannelState[channel];
  // The note must be 1..12 and the octave 0..7. Note 1 in octave 4 has F-number 363 (0x16B), so
  // FreqHigh becomes 0x31 and FreqLow 0x6B.
  const uint16_t f_number = NoteFNumbers[note - 1];
  state.FreqHigh = static_cast<uint8_t>((octave * 4) | KeyOnBit | (f_number >> 8));
  state.FreqLow = static_cast<uint8_t>(f_number & 0xFF);
  OplWrite(static_cast<uint8_t>(0xA0 + channel), state.FreqLow);
  OplWrite(static_cast<uint8_t>(0xB0 + channel), state.FreqHigh);
}

uint16_t GetPitch(uint8_t channel) {
  const ChannelRecord& state = ChannelState[channel];
  const uint16_t f_number = static_cast<uint16_t>(state.FreqLow + 256 * (state.FreqHigh & 3));
  const uint16_t block = (state.FreqHigh >> 2) & 7;
  // Block 4 with F-number 363 gives 1376 + 21 = 1397. Note 12 (686) gives 1720, which SetPitch
  // writes back as block 5, F-number 342: the same tone an octave setting higher.
  return static_cast<uint16_t>(block * PitchBlockSteps + f_number - PitchFNumberBase);
}

void SetPitch(uint8_t channel, uint16_t pitch) {
  ChannelRecord& state = ChannelState[channel];
  const uint16_t block = pitch / PitchBlockSteps;
  const uint16_t f_number = static_cast<uint16_t>(pitch % PitchBlockSteps + PitchFNumberBase);
  // The key-on bit is carried over, so a slide neither strikes a silent channel nor releases a
  // sounding one.
  state.FreqHigh =
      static_cast<uint8_t>((state.FreqHigh & 0xE0) | ((block * 4) & 0xFF) | (f_number >> 8));
  OplWrite(static_cast<uint8_t>(0xB0 + channel), state.FreqHigh);
  state.FreqLow = static_cast<uint8_t>(f_number & 0xFF);
  OplWrite(static_cast<uint8_t>(0xA0 + channel), state.FreqLow);
}

void SetVolume(uint8_t channel, uint8_t volume) {
  if (volume >= 64) volume = 63;
  ChannelRecord& state = ChannelState[channel];
  // The chip stores attenuation, not loudness: volume 48 becomes 15. The top two bits hold the
  // instrument's key scaling and must survive.
  state.CarrierLevel = static_cast<uint8_t>((state.CarrierLevel & 0xC0) | (63 - volume));
  OplWrite(static_cast<uint8_t>(0x43 + ModulatorOffset(channel)), state.CarrierLevel);
}
