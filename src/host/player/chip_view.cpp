#include "host/player/chip_view.h"
#include "pc/schedule.h"

#include <cmath>

namespace host::play {

namespace {

// The carrier's operator slot of each channel (the modulator's is 3 lower).
constexpr uint8_t kCarrierSlot[opl2::kChannelCount] = {3, 4, 5, 11, 12, 13, 19, 20, 21};
// The chip's sample rate, which the frequency numbers count in.
// Rhythm mode's drums (0xBD bits) and the channel whose carrier sounds them.
constexpr uint8_t kBassDrum = 0x10, kSnare = 0x08, kTom = 0x04, kCymbal = 0x02, kHiHat = 0x01;

}  // namespace

std::string ChipNoteText(uint16_t fnum, uint8_t block) {
  if (fnum == 0) return "...";
  // f = fnum × rate / 2^(20 - block)
  const double hz = fnum * pc::kOplSampleRateHz / std::ldexp(1.0, 20 - block);
  const long midi = std::lround(69 + 12 * std::log2(hz / 440.0));
  if (midi < 0 || midi > 127) return "...";
  static const char* const kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                         "F#", "G-", "G#", "A-", "A#", "B-"};
  return kNames[midi % 12] + std::to_string(midi / 12 - 1);
}

void ChipView::UpdateVolume(int channel) {
  const uint8_t level = levels_[kCarrierSlot[channel]] & 0x3F;
  channels_[static_cast<size_t>(channel)].volume = static_cast<uint8_t>(63 - level);
}

void ChipView::Write(uint16_t reg, uint8_t value) {
  chip_.Write(reg, value);
  if (reg > 0xFF) return;
  if (reg >= 0x40 && reg < 0x60) {
    levels_[reg - 0x40] = value;
    for (int c = 0; c < opl2::kChannelCount; ++c)
      if (kCarrierSlot[c] == reg - 0x40) UpdateVolume(c);
  } else if (reg >= 0xA0 && reg <= 0xA8) {
    ChipChannelState& ch = channels_[reg - 0xA0];
    ch.fnum = static_cast<uint16_t>((ch.fnum & 0x300) | value);
  } else if (reg >= 0xB0 && reg <= 0xB8) {
    ChipChannelState& ch = channels_[reg - 0xB0];
    ch.fnum = static_cast<uint16_t>((ch.fnum & 0xFF) | (value & 3) << 8);
    ch.block = (value >> 2) & 7;
    const bool on = (value & 0x20) != 0;
    if (on && !ch.key_on) ch.struck = true;
    ch.key_on = on;
  } else if (reg == 0xBD) {
    const bool rhythm = (value & 0x20) != 0;
    const uint8_t drums = rhythm ? value & 0x1F : 0;
    const uint8_t hit = static_cast<uint8_t>(drums & ~drums_);
    if (hit & kBassDrum) channels_[6].struck = true;
    if (hit & (kSnare | kHiHat)) channels_[7].struck = true;
    if (hit & (kTom | kCymbal)) channels_[8].struck = true;
    rhythm_ = rhythm;
    drums_ = drums;
  }
}

bool ChipView::WriteChangesNothing(uint8_t chip, uint16_t reg, uint8_t value) const {
  if (!chip_.WriteChangesNothing(chip, reg, value)) return false;
  if (chip != 0) return true;
  if (reg >= 0x40 && reg < 0x60) return levels_[reg - 0x40] == value;
  if (reg >= 0xA0 && reg <= 0xA8) return (channels_[reg - 0xA0].fnum & 0xFF) == value;
  if (reg >= 0xB0 && reg <= 0xB8) {
    const ChipChannelState& ch = channels_[reg - 0xB0];
    return ch.fnum >> 8 == (value & 3) && ch.block == ((value >> 2) & 7) &&
           ch.key_on == ((value & 0x20) != 0);
  }
  if (reg == 0xBD) {
    const bool rhythm = (value & 0x20) != 0;
    return rhythm_ == rhythm && drums_ == (rhythm ? value & 0x1F : 0);
  }
  return true;
}

void ChipView::TakeStrikes() {
  for (ChipChannelState& ch : channels_) ch.struck = false;
}

}  // namespace host::play
