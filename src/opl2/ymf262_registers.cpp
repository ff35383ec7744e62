// The YMF262's register writes: two banks, NEW, the pair enables of 0x104, and the routing, pan
// bits and waveform bit 2 that the chip decides when a register is written (not when it plays).
#include <initializer_list>

#include "opl2/layout.h"
#include "opl2/opl2.h"
#include "opl2/registers.h"

namespace opl2 {

namespace {

// Pair j (bit j of 0x104): its first channel; the second is three above.
constexpr int FirstChannelOfPair(int pair) {
  return pair < 3 ? pair : 9 + pair - 3;
}
constexpr int PairOfChannel(int first_channel) {
  return first_channel < 9 ? first_channel : 3 + first_channel - 9;
}

void SetTerm(Channel& channel, std::initializer_list<int> slots, int weight) {
  channel.term_count = 0;
  for (const int slot : slots)
    channel.term_slots[channel.term_count++] = static_cast<uint8_t>(slot);
  channel.term_weight = static_cast<uint8_t>(weight);
}

void TwoOperatorRouting(Chip& chip, int c) {
  Channel& channel = chip.channels[c];
  const int m = ModulatorSlotOfAnyChannel(c);
  chip.operators[m].modulation = kFeedbackInput;
  chip.operators[m + 3].modulation = channel.additive ? kNoModulation : static_cast<int8_t>(m);
  if (channel.additive) {
    SetTerm(channel, {m, m + 3}, 1);
  } else {
    SetTerm(channel, {m + 3}, 1);
  }
}

// op1..op4 are the first channel's modulator and carrier, then the second's; k = 2 CON_f + CON_g
// picks the connection. The pair sounds through the second channel.
void FourOperatorRouting(Chip& chip, int pair) {
  const int f = FirstChannelOfPair(pair);
  Channel& first = chip.channels[f];
  Channel& second = chip.channels[f + 3];
  const int op1 = ModulatorSlotOfAnyChannel(f);
  const int op2 = op1 + 3, op3 = op1 + 6, op4 = op1 + 9;
  const int k = 2 * first.additive + second.additive;
  auto& ops = chip.operators;
  ops[op1].modulation = kFeedbackInput;
  ops[op2].modulation = k < 2 ? static_cast<int8_t>(op1) : kNoModulation;
  ops[op3].modulation = k == 1 ? kNoModulation : static_cast<int8_t>(op2);
  ops[op4].modulation = k == 3 ? kNoModulation : static_cast<int8_t>(op3);
  first.term_count = 0;
  switch (k) {
    case 0:
      SetTerm(second, {op4}, 1);
      break;
    case 1:
      SetTerm(second, {op2, op4}, 1);
      break;
    case 2:
      SetTerm(second, {op1, op4}, 1);
      break;
    default:
      SetTerm(second, {op1, op3, op4}, 1);
      break;
  }
}

// Rhythm mode's modulation inputs: the bass drum as a two-operator voice, the other drums none.
void DrumModulation(Chip& chip) {
  auto& ops = chip.operators;
  ops[kBassDrumModulatorSlot].modulation = kFeedbackInput;
  ops[kBassDrumCarrierSlot].modulation =
      chip.channels[6].additive ? kNoModulation : static_cast<int8_t>(kBassDrumModulatorSlot);
  for (const int slot : {kHiHatSlot, kTomTomSlot, kSnareDrumSlot, kTopCymbalSlot}) {
    ops[slot].modulation = kNoModulation;
  }
}

void WriteConnection(Chip& chip, int c, uint8_t value) {
  Channel& channel = chip.channels[c];
  channel.feedback = (value >> 1) & 7;
  channel.additive = value & 1;
  if (chip.new_mode && channel.pair_role != kNoPair) {
    FourOperatorRouting(chip, PairOfChannel(channel.pair_role == kFirstOfPair ? c : c - 3));
  } else if (chip.rhythm_mode && c >= 6 && c < 9) {
    DrumModulation(chip);
  } else {
    TwoOperatorRouting(chip, c);
  }
  // With NEW clear the pan bits are ignored: A and B.
  channel.pan = chip.new_mode ? static_cast<uint8_t>(value >> 4) : 0x3;
}

void WritePairEnables(Chip& chip, uint8_t value) {
  for (int pair = 0; pair < 6; ++pair) {
    const int f = FirstChannelOfPair(pair);
    Channel& first = chip.channels[f];
    Channel& second = chip.channels[f + 3];
    if ((value >> pair) & 1) {
      first.pair_role = kFirstOfPair;
      second.pair_role = kSecondOfPair;
      if (chip.new_mode) {
        FourOperatorRouting(chip, pair);
      } else {
        TwoOperatorRouting(chip, f);  // the second channel keeps its routing, four-operator too
      }
    } else {
      first.pair_role = second.pair_role = kNoPair;
      TwoOperatorRouting(chip, f);
      TwoOperatorRouting(chip, f + 3);
    }
  }
}

void WriteFrequency(Chip& chip, int c, int group, uint8_t value) {
  Channel& channel = chip.channels[c];
  if (chip.new_mode && channel.pair_role == kSecondOfPair) return;  // dropped
  if (group == 0xA0) {
    channel.f_number = static_cast<uint16_t>((channel.f_number & 0x300) | value);
  } else {
    channel.block = (value >> 2) & 7;
    channel.f_number = static_cast<uint16_t>((channel.f_number & 0xFF) | ((value & 3) << 8));
  }
  RefreshChannel(chip, c);
  const bool pair = chip.new_mode && channel.pair_role == kFirstOfPair;
  const int m = ModulatorSlotOfAnyChannel(c);
  if (pair) {
    // The second channel takes the F-number and key code, and from 0xB0 the block too: until
    // then its operators keep their own block for the increment and KSL.
    Channel& second = chip.channels[c + 3];
    second.f_number = channel.f_number;
    second.key_code = channel.key_code;
    if (group == 0xB0) second.block = channel.block;
    RefreshOperator(chip, m + 6);
    RefreshOperator(chip, m + 9);
  }
  if (group == 0xB0) {
    const auto key = static_cast<uint8_t>((value >> 5) & 1);
    auto& ops = chip.operators;
    ops[m].key_on = ops[m + 3].key_on = key;
    if (pair) ops[m + 6].key_on = ops[m + 9].key_on = key;
  }
}

void WriteRhythm(Chip& chip, uint8_t value) {
  chip.deep_tremolo = (value >> 7) & 1;
  const uint8_t deep_vibrato = (value >> 6) & 1;
  if (deep_vibrato != chip.deep_vibrato) {
    chip.deep_vibrato = deep_vibrato;
    RefreshAllOperators(chip);
  }
  chip.rhythm_mode = (value >> 5) & 1;
  chip.rhythm_keys = chip.rhythm_mode ? (value & 0x1F) : 0;
  if (chip.rhythm_mode) {
    SetTerm(chip.channels[6], {kBassDrumCarrierSlot}, 2);
    SetTerm(chip.channels[7], {kHiHatSlot, kSnareDrumSlot}, 2);
    SetTerm(chip.channels[8], {kTomTomSlot, kTopCymbalSlot}, 2);
    DrumModulation(chip);
  } else {
    for (int c = 6; c < 9; ++c) TwoOperatorRouting(chip, c);
  }
}

}  // namespace

void ResetYmf262Routing(Chip& chip) {
  for (int c = 0; c < kYmf262ChannelCount; ++c) TwoOperatorRouting(chip, c);
}

void WriteYmf262Register(Chip& chip, uint16_t reg, uint8_t value) {
  const int bank = (reg >> 8) & 1;
  const int index = reg & 0xFF;
  if ((index >= 0x20 && index < 0xA0) || index >= 0xE0) {
    const int slot = SlotOfOffset(index & 0x1F);
    if (slot >= 0) WriteOperatorField(chip, 18 * bank + slot, index & 0xE0, value);
    return;
  }
  if (index >= 0xA0 && index < 0xD0 && (index & 0x0F) < 9) {
    const int c = 9 * bank + (index & 0x0F);
    if ((index & 0xF0) == 0xC0) {
      WriteConnection(chip, c, value);
    } else {
      WriteFrequency(chip, c, index & 0xF0, value);
    }
    return;
  }
  if (bank == 1) {
    if (index == 0x04) WritePairEnables(chip, value);
    if (index == 0x05) chip.new_mode = value & 1;  // read only by later writes
    return;
  }
  switch (index) {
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
      chip.note_select = (value >> 6) & 1;  // taken at frequency writes; the OPL3 has no CSM
      return;
    case 0xBD:
      WriteRhythm(chip, value);
      return;
    default:
      return;  // 0x01 (no WSE) and the unused indexes
  }
}

}  // namespace opl2
