// Register writes, reset and the status port.
#include <algorithm>

#include "opl2/envelope.h"
#include "opl2/layout.h"
#include "opl2/opl2.h"
#include "opl2/phase.h"
#include "opl2/registers.h"
#include "opl2/tables.h"

namespace opl2 {

namespace {

// Key scale attenuation in EG units: 6 dB per octave at KSL 3, from the unmodified F and block.
uint16_t KeyScaleAttenuation(const Channel& channel, uint8_t ksl_field) {
  const int base =
      std::max(0, 4 * kKeyScaleLevelRom[channel.f_number >> 6] - 32 * (8 - channel.block));
  switch (ksl_field) {
    case 1:
      return static_cast<uint16_t>(base >> 1);  // 3 dB/oct
    case 2:
      return static_cast<uint16_t>(base >> 2);  // 1.5 dB/oct
    case 3:
      return static_cast<uint16_t>(base);  // 6 dB/oct
    default:
      return 0;
  }
}

uint16_t BaseAttenuation(const Operator& op, const Channel& channel) {
  return static_cast<uint16_t>(4 * op.total_level +
                               KeyScaleAttenuation(channel, op.key_scale_level));
}

// The effective rates follow the rate fields, EGT and the key scale; whether the level is settled
// follows the state, the level and SL.
void RefreshRates(Operator& op) {
  auto effective = [&](uint32_t rate) {
    return static_cast<uint8_t>(rate == 0 ? 0 : std::min<uint32_t>(4 * rate + op.key_scale, 63));
  };
  op.effective_rate[static_cast<int>(EnvelopeState::kAttack)] = effective(op.attack_rate);
  op.effective_rate[static_cast<int>(EnvelopeState::kDecay)] = effective(op.decay_rate);
  op.effective_rate[static_cast<int>(EnvelopeState::kSustain)] =
      effective(op.sustained ? 0 : op.release_rate);
  op.effective_rate[static_cast<int>(EnvelopeState::kRelease)] = effective(op.release_rate);
  op.envelope_settled = EnvelopeSettled(op);
}

}  // namespace

void RefreshOperator(Chip& chip, int slot) {
  Operator& op = chip.operators[slot];
  const Channel& channel = chip.channels[ChannelOfAnySlot(slot)];
  op.key_scale = op.key_scale_rate ? channel.key_code : channel.key_code >> 2;
  op.base_attenuation = BaseAttenuation(op, channel);
  RefreshRates(op);
  for (uint32_t position = 0; position < 8; ++position) {
    const int offset =
        op.vibrato_on ? VibratoOffset(channel.f_number, position, chip.deep_vibrato != 0) : 0;
    op.phase_increment[position] = PhaseIncrement(static_cast<uint32_t>(channel.f_number + offset),
                                                  channel.block, op.multiplier_code);
  }
}

void RefreshChannel(Chip& chip, int channel_index) {
  Channel& channel = chip.channels[channel_index];
  // NTS is sampled here, when the channel's frequency is applied (on the YM3812 an NTS write
  // before the next sample applies it again, WriteNoteSelect).
  channel.key_code = KeyCodeOf(channel, chip.note_select);
  RefreshOperator(chip, ModulatorSlotOfAnyChannel(channel_index));
  RefreshOperator(chip, ModulatorSlotOfAnyChannel(channel_index) + 3);
}

void WriteTimerControl(Chip& chip, uint8_t value) {
  if (value & 0x80) {  // RST: clear the flags, leave everything else
    chip.timer1.flag = 0;
    chip.timer2.flag = 0;
    return;
  }
  Timer* const timers[2] = {&chip.timer1, &chip.timer2};
  const uint8_t mask_bits[2] = {0x40, 0x20};
  for (int i = 0; i < 2; ++i) {
    Timer& timer = *timers[i];
    timer.masked = (value & mask_bits[i]) != 0;
    if (timer.masked) timer.flag = 0;
    const bool start = (value >> i) & 1;
    if (start && !timer.running) {
      timer.counter = timer.preset;
      timer.prescaler = 0;
    }
    timer.running = start;
  }
}

void WriteOperatorField(Chip& chip, int slot, int group, uint8_t value) {
  Operator& op = chip.operators[slot];
  // Each write refreshes only the derived values its fields feed: a level or rate write (the
  // per-sample volume of sampled sound, say) must stay cheap.
  switch (group) {
    case 0x20:
      op.tremolo_on = (value >> 7) & 1;
      op.vibrato_on = (value >> 6) & 1;
      op.sustained = (value >> 5) & 1;
      op.key_scale_rate = (value >> 4) & 1;
      op.multiplier_code = value & 0x0F;
      RefreshOperator(chip, slot);
      break;
    case 0x40:
      op.key_scale_level = value >> 6;
      op.total_level = value & 0x3F;
      op.base_attenuation = BaseAttenuation(op, chip.channels[ChannelOfAnySlot(slot)]);
      break;
    case 0x60:
      op.attack_rate = value >> 4;
      op.decay_rate = value & 0x0F;
      RefreshRates(op);
      break;
    case 0x80:
      op.sustain_level = value >> 4;
      op.release_rate = value & 0x0F;
      RefreshRates(op);
      break;
    case 0xE0:
      // The YM3812 drops the write while WSE is clear. The OPL3 profile stores it and lets WSE
      // gate it at the moment of use. The YMF262 has no WSE, and keeps bit 2 only while NEW is
      // set.
      if (chip.options.ymf262()) {
        op.waveform = value & (chip.new_mode ? 0x07 : 0x03);
      } else if (!chip.options.ym3812() || chip.waveform_select_enable) {
        op.waveform = value & 0x03;
      }
      break;
  }
}

namespace {

void WriteOperatorRegister(Chip& chip, uint8_t reg, uint8_t value) {
  const int slot = SlotOfOffset(reg & 0x1F);
  if (slot < 0) return;  // register hole
  WriteOperatorField(chip, slot, reg & 0xE0, value);
}

void ApplyFrequency(Chip& chip, int index, int group, uint8_t value) {
  Channel& channel = chip.channels[index];
  if (group == 0xA0) {
    channel.f_number = static_cast<uint16_t>((channel.f_number & 0x300) | value);
  } else {
    channel.key_on = (value >> 5) & 1;
    channel.block = (value >> 2) & 7;
    channel.f_number = static_cast<uint16_t>((channel.f_number & 0xFF) | ((value & 3) << 8));
  }
  RefreshChannel(chip, index);
}

void WriteChannel(Chip& chip, int index, int group, uint8_t value) {
  if (group == 0xC0) {
    Channel& channel = chip.channels[index];
    channel.feedback = (value >> 1) & 7;
    channel.additive = value & 1;
    return;
  }
  if (chip.options.ym3812() && index < 3) {
    chip.held_frequency[index][group == 0xA0 ? 0 : 1][0] = value;  // after slot `index`
    chip.frequency_writes_held = 1;
    return;
  }
  ApplyFrequency(chip, index, group, value);
  if (chip.options.ym3812()) chip.frequency_written_channels |= static_cast<uint16_t>(1u << index);
}

// The YM3812 applies the frequency writes of channels 3..8 inside the next sample, with NTS as it
// stands then: a change of NTS before that sample remakes their key codes. (Channels 0..2's
// writes are still held, and take NTS when they are applied.)
void WriteNoteSelect(Chip& chip, uint8_t note_select) {
  const bool changed = note_select != chip.note_select;
  chip.note_select = note_select;
  if (!changed || !chip.options.ym3812()) return;
  for (int channel = 3; channel < kChannelCount; ++channel) {
    if ((chip.frequency_written_channels >> channel) & 1) RefreshChannel(chip, channel);
  }
}

void WriteChannelRegister(Chip& chip, uint8_t reg, uint8_t value) {
  const int group = reg & 0xF0;
  const int index = reg & 0x0F;
  if (index < kChannelCount) {
    WriteChannel(chip, index, group, value);
    return;
  }
  // 0xA9..0xAF, 0xB9..0xBF (0xBD handled before), 0xC9..0xCF: holes of the OPL3. The YM3812
  // decodes 9..11 and 14..15 as channels 0..2 and 0..1 (0xAC, 0xAD, 0xBC, 0xCC, 0xCD stay holes);
  // its frequency writes through 9..11 reach the channel after slot 9 + c, through 14..15 as
  // through 0xA0 + c.
  if (!chip.options.ym3812()) return;
  const int channel = index <= 11 ? index - 9 : index >= 14 ? index - 14 : -1;
  if (channel < 0) return;
  if (group == 0xC0 || index >= 14) {
    WriteChannel(chip, channel, group, value);
    return;
  }
  chip.held_frequency[channel][group == 0xA0 ? 0 : 1][1] = value;
  chip.frequency_writes_held = 1;
}

}  // namespace

void ApplyHeldFrequencyWrites(Chip& chip, int slot) {
  for (int channel = 0; channel < 3; ++channel) {
    for (int alias = 0; alias < 2; ++alias) {
      if (slot != (alias ? 9 + channel : channel)) continue;
      for (int which = 0; which < 2; ++which) {
        int16_t& held = chip.held_frequency[channel][which][alias];
        if (held < 0) continue;
        ApplyFrequency(chip, channel, which ? 0xB0 : 0xA0, static_cast<uint8_t>(held));
        held = -1;
      }
    }
  }
  if (slot >= 11) chip.frequency_writes_held = 0;
}

void Reset(Chip& chip, const Options& options) {
  chip = Chip{};
  chip.options = options;
  ResetYmf262Routing(chip);
}

void WriteRegister(Chip& chip, uint16_t reg_9bit, uint8_t value) {
  if (chip.options.ymf262()) {
    WriteYmf262Register(chip, reg_9bit, value);
    return;
  }
  if (reg_9bit > 0xFF) return;  // an OPL2 has one bank
  const auto reg = static_cast<uint8_t>(reg_9bit);
  if (reg >= 0x20 && reg < 0xA0) {
    WriteOperatorRegister(chip, reg, value);
    return;
  }
  if (reg >= 0xE0) {
    WriteOperatorRegister(chip, reg, value);
    return;
  }
  switch (reg) {
    case 0x01:
      chip.waveform_select_enable = (value >> 5) & 1;
      return;
    case 0x02:
      chip.timer1.preset = value;
      return;
    case 0x03:
      chip.timer2.preset = value;
      return;
    case 0x04:
      WriteTimerControl(chip, value);
      return;
    case 0x08:
      chip.composite_sine_mode = (value >> 7) & 1;
      WriteNoteSelect(chip, (value >> 6) & 1);
      return;
    case 0xBD: {
      chip.deep_tremolo = (value >> 7) & 1;
      const uint8_t deep_vibrato = (value >> 6) & 1;
      if (deep_vibrato != chip.deep_vibrato) {
        chip.deep_vibrato = deep_vibrato;
        RefreshAllOperators(chip);
      }
      chip.rhythm_mode = (value >> 5) & 1;
      chip.rhythm_keys = chip.rhythm_mode ? (value & 0x1F) : 0;
      return;
    }
    default:
      break;
  }
  if (reg >= 0xA0 && reg < 0xD0) WriteChannelRegister(chip, reg, value);
}

void RefreshAllOperators(Chip& chip) {
  const int slots = chip.options.ymf262() ? kYmf262SlotCount : kOperatorCount;
  for (int slot = 0; slot < slots; ++slot) RefreshOperator(chip, slot);
}

uint8_t ReadStatus(const Chip& chip) {
  // Bits 2 and 1 read as 1 on the YM3812 (and an OPL3 in OPL2 mode here), 0 on the YMF262.
  uint8_t status = chip.options.ymf262() ? 0x00 : 0x06;
  if (chip.timer1.flag) status |= 0x40;
  if (chip.timer2.flag) status |= 0x20;
  if (chip.timer1.flag || chip.timer2.flag) status |= 0x80;
  return status;
}

}  // namespace opl2
