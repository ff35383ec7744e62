// Which register writes change nothing, so that a caller may drop them rather than split
// generation at them. A rule must hold for the write at any later sample too, with only writes
// that change nothing between: generation moves only running state (phases, envelopes, timers,
// the YM3812's held frequency writes and its record of written channels), and each rule either
// reads none of that or follows it. A caller applies the writes it dropped after all when a write
// that changes something follows them in their gap (see opl2.h), so a rule may leave a trace that
// only such a write would read (a held frequency write that an NTS write or a frequency write
// through the other index would meet, a channel marked written).
#include "opl2/layout.h"
#include "opl2/opl2.h"
#include "opl2/registers.h"

namespace opl2 {

namespace {

// 0x20, 0x40, 0x60, 0x80 or 0xE0 of one slot. A field write also refreshes the cached values its
// fields feed, which always follow the fields and the channel's frequency, so they come out as
// they are.
bool OperatorWriteChangesNothing(const Chip& chip, int slot, int group, uint8_t value) {
  const Operator& op = chip.operators[slot];
  switch (group) {
    case 0x20:
      return op.tremolo_on == ((value >> 7) & 1) && op.vibrato_on == ((value >> 6) & 1) &&
             op.sustained == ((value >> 5) & 1) && op.key_scale_rate == ((value >> 4) & 1) &&
             op.multiplier_code == (value & 0x0F);
    case 0x40:
      return op.key_scale_level == (value >> 6) && op.total_level == (value & 0x3F);
    case 0x60:
      return op.attack_rate == (value >> 4) && op.decay_rate == (value & 0x0F);
    case 0x80:
      return op.sustain_level == (value >> 4) && op.release_rate == (value & 0x0F);
    default:  // 0xE0
      if (chip.options.ymf262()) return op.waveform == (value & (chip.new_mode ? 0x07 : 0x03));
      if (chip.options.ym3812() && !chip.waveform_select_enable) return true;  // dropped
      return op.waveform == (value & 0x03);
  }
}

// Whether an 0xA0 (`which` 0) or 0xB0 (1) write of `value` gives the channel the fields it has.
bool FrequencyFieldsMatch(const Channel& channel, int which, uint8_t value) {
  if (which == 0) return (channel.f_number & 0xFF) == value;
  return channel.key_on == ((value >> 5) & 1) && channel.block == ((value >> 2) & 7) &&
         (channel.f_number >> 8) == (value & 3);
}

// An OPL2 profile's frequency write to channel c. Applying it remakes the key code with NTS as it
// stands, which must give the code in use. On the YM3812 it is applied in the sample after it
// (held for channels 0..2, marked written for 3..8): by then the writes held now (from the gap
// before that sample, whichever index they came through) have reached the channel, and as no
// write that changes something follows this one in its gap, nothing else lands with it.
bool Opl2FrequencyWriteChangesNothing(const Chip& chip, int c, int which, uint8_t value) {
  Channel channel = chip.channels[c];
  bool remade = false;
  if (chip.options.ym3812() && c < 3) {
    for (int alias = 0; alias < 2; ++alias) {
      for (int w = 0; w < 2; ++w) {
        const int16_t held = chip.held_frequency[c][w][alias];
        if (held < 0) continue;
        remade = true;
        if (w == 0) {
          channel.f_number = static_cast<uint16_t>((channel.f_number & 0x300) | held);
        } else {
          channel.key_on = (held >> 5) & 1;
          channel.block = (held >> 2) & 7;
          channel.f_number = static_cast<uint16_t>((channel.f_number & 0xFF) | ((held & 3) << 8));
        }
      }
    }
  }
  if (!remade && KeyCodeOf(channel, chip.note_select) != channel.key_code) return false;
  return FrequencyFieldsMatch(channel, which, value);
}

bool Opl2WriteChangesNothing(const Chip& chip, uint16_t reg_9bit, uint8_t value) {
  if (reg_9bit > 0xFF) return true;  // one bank
  const auto reg = static_cast<uint8_t>(reg_9bit);
  if ((reg >= 0x20 && reg < 0xA0) || reg >= 0xE0) {
    const int slot = SlotOfOffset(reg & 0x1F);
    return slot < 0 || OperatorWriteChangesNothing(chip, slot, reg & 0xE0, value);
  }
  switch (reg) {
    case 0x01:
      return chip.waveform_select_enable == ((value >> 5) & 1);
    case 0x02:
      return chip.timer1.preset == value;
    case 0x03:
      return chip.timer2.preset == value;
    case 0x04:
      return false;  // RST clears flags that generation sets, a start reloads a stopped timer
    case 0x08:
      return chip.composite_sine_mode == ((value >> 7) & 1) &&
             chip.note_select == ((value >> 6) & 1);
    case 0xBD: {
      const uint8_t rhythm = (value >> 5) & 1;
      return chip.deep_tremolo == ((value >> 7) & 1) && chip.deep_vibrato == ((value >> 6) & 1) &&
             chip.rhythm_mode == rhythm && chip.rhythm_keys == (rhythm ? value & 0x1F : 0);
    }
    default:
      break;
  }
  if (reg < 0xA0 || reg >= 0xD0) return true;  // unused indexes
  const int group = reg & 0xF0;
  int c = reg & 0x0F;
  if (c >= kChannelCount) {
    // The YM3812's aliases of channels 0..2 (see WriteChannelRegister); holes elsewhere.
    if (!chip.options.ym3812() || c == 12 || c == 13) return true;
    c = c <= 11 ? c - 9 : c - 14;
  }
  if (group == 0xC0) {
    const Channel& channel = chip.channels[c];
    return channel.feedback == ((value >> 1) & 7) && channel.additive == (value & 1);
  }
  return Opl2FrequencyWriteChangesNothing(chip, c, group == 0xA0 ? 0 : 1, value);
}

}  // namespace

bool WriteChangesNothing(const Chip& chip, uint16_t reg, uint8_t value) {
  if (!chip.options.ymf262()) return Opl2WriteChangesNothing(chip, reg, value);
  const int bank = (reg >> 8) & 1;
  const int index = reg & 0xFF;
  if ((index >= 0x20 && index < 0xA0) || index >= 0xE0) {
    const int slot = SlotOfOffset(index & 0x1F);
    return slot < 0 || OperatorWriteChangesNothing(chip, 18 * bank + slot, index & 0xE0, value);
  }
  if (bank == 0 && index == 0x04) return false;
  // The YMF262 decides routing, pan bits, pair copies and key levels at these writes from what
  // other registers hold: the write is tried on a copy. None of it is running state, and the
  // cached values it refreshes follow the registers, so the answer holds at later samples too.
  Chip tried = chip;
  WriteYmf262Register(tried, reg, value);
  return tried == chip;
}

}  // namespace opl2
