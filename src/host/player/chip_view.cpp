#include "host/player/chip_view.h"
#include "pc/schedule.h"

#include <algorithm>
#include <cmath>

namespace host::player {

namespace {

// The carrier's operator offset of each channel of a bank (the modulator's is 3 lower).
constexpr uint8_t kCarrierSlot[opl2::kChannelCount] = {3, 4, 5, 11, 12, 13, 19, 20, 21};
// Rhythm mode's drums (0xBD bits) and the channel whose carrier sounds them.
constexpr uint8_t kBassDrum = 0x10, kSnare = 0x08, kTom = 0x04, kCymbal = 0x02, kHiHat = 0x01;

// The pair (0x104's bit) whose first or second channel `c` is, or -1.
int PairOf(int c) {
  const int bank = c / 9, c0 = c % 9;
  if (c0 >= 6) return -1;
  return bank * 3 + c0 % 3;
}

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

const char* FourOpConnectionText(uint8_t connection) {
  static const char* const kChains[4] = {"1>2>3>4", "1>2+3>4", "1+2>3>4", "1+2>3+4"};
  return kChains[connection & 3];
}

void ChipView::Write(uint16_t reg, uint8_t value) {
  chip_.Write(reg, value);
  if (reg > 0x1FF) return;
  Track(reg > 0xFF ? opl2::kChannelCount : 0, static_cast<uint8_t>(reg), value, reg > 0xFF);
}

void ChipView::WriteChip(uint8_t chip, uint16_t reg, uint8_t value) {
  if (chip == 0) return Write(reg, value);
  chip_.WriteChip(chip, reg, value);
  if (chip == 1 && shown_chips_ == 2 && reg <= 0xFF)
    Track(opl2::kChannelCount, static_cast<uint8_t>(reg), value, false);
}

void ChipView::Track(int first, uint8_t index, uint8_t value, bool bank1) {
  // The pair roles are 0x104's; how a pair is routed (as four operators or two channels) is
  // decided at the writes of 0x104 and its channels' 0xC0, by NEW as it stands then.
  const auto role = [this](int c) {
    const int pair = PairOf(c);
    if (pair < 0 || !(pairs_ >> pair & 1)) return ChipChannelState::Pair::kNone;
    return c % 9 < 3 ? ChipChannelState::Pair::kFirst : ChipChannelState::Pair::kSecond;
  };
  if (bank1 && index == 0x04) {
    pairs_ = value & 0x3F;
    for (int j = 0; j < 6; ++j) four_op_[static_cast<size_t>(j)] = new_ && (pairs_ >> j & 1);
  } else if (bank1 && index == 0x05) {
    new_ = (value & 1) != 0;
  } else if (index >= 0x40 && index < 0x60) {
    levels_[static_cast<size_t>(first / opl2::kChannelCount * 0x20 + index - 0x40)] = value;
  } else if ((index >= 0xA0 && index <= 0xA8) || (index >= 0xB0 && index <= 0xB8)) {
    const bool high = index >= 0xB0;
    const int c = first + index - (high ? 0xB0 : 0xA0);
    // With NEW set a pair's second takes no frequency or key, and its first's are copied to it.
    if (new_ && role(c) == ChipChannelState::Pair::kSecond) return;
    ChipChannelState& ch = channels_[static_cast<size_t>(c)];
    if (!high) {
      ch.fnum = static_cast<uint16_t>((ch.fnum & 0x300) | value);
    } else {
      ch.fnum = static_cast<uint16_t>((ch.fnum & 0xFF) | (value & 3) << 8);
      ch.block = (value >> 2) & 7;
      const bool on = (value & 0x20) != 0;
      if (on && !ch.key_on) ch.struck = true;
      ch.key_on = on;
    }
    if (new_ && role(c) == ChipChannelState::Pair::kFirst) {
      ChipChannelState& second = channels_[static_cast<size_t>(c + 3)];
      second.fnum = ch.fnum;
      if (high) {
        second.block = ch.block;
        if (ch.key_on && !second.key_on) second.struck = true;
        second.key_on = ch.key_on;
      }
    }
    return;
  } else if (index == 0xBD && !bank1) {
    // Rhythm mode is bank 0's only; a dual log's second chip has its own.
    const size_t unit = static_cast<size_t>(first / opl2::kChannelCount);
    const bool rhythm = (value & 0x20) != 0;
    const uint8_t drums = rhythm ? value & 0x1F : 0;
    const uint8_t hit = static_cast<uint8_t>(drums & ~drums_[unit]);
    if (hit & kBassDrum) channels_[static_cast<size_t>(first + 6)].struck = true;
    if (hit & (kSnare | kHiHat)) channels_[static_cast<size_t>(first + 7)].struck = true;
    if (hit & (kTom | kCymbal)) channels_[static_cast<size_t>(first + 8)].struck = true;
    rhythm_[unit] = rhythm;
    drums_[unit] = drums;
  } else if (index >= 0xC0 && index <= 0xC8) {
    const int c = first + index - 0xC0;
    additive_[static_cast<size_t>(c)] = (value & 1) != 0;
    if (role(c) != ChipChannelState::Pair::kNone)
      four_op_[static_cast<size_t>(PairOf(c))] = new_;  // a half-routed pair shows as two
    // Written with NEW clear, a channel plays on both outputs whatever the pan bits say.
    pan_left_[static_cast<size_t>(c)] = !new_ || (value & 0x10) != 0;
    pan_right_[static_cast<size_t>(c)] = !new_ || (value & 0x20) != 0;
  } else {
    return;
  }
  Refresh();
}

// The pairs, pans and levels from the registers and routings as they stand.
void ChipView::Refresh() {
  using Pair = ChipChannelState::Pair;
  const auto level_of = [this](int c, bool carrier) {
    const int offset = kCarrierSlot[c % opl2::kChannelCount] - (carrier ? 0 : 3);
    const uint8_t tl = levels_[static_cast<size_t>(c / opl2::kChannelCount * 0x20 + offset)];
    return static_cast<uint8_t>(63 - (tl & 0x3F));
  };
  for (int c = 0; c < kChipViewChannels; ++c) {
    ChipChannelState& ch = channels_[static_cast<size_t>(c)];
    const int pair = PairOf(c);
    const bool paired = pair >= 0 && four_op_[static_cast<size_t>(pair)];
    ch.pair = !paired ? Pair::kNone : c % 9 < 3 ? Pair::kFirst : Pair::kSecond;
    ch.left = pan_left_[static_cast<size_t>(c)];
    ch.right = pan_right_[static_cast<size_t>(c)];
    const bool drum = rhythm_[static_cast<size_t>(c / opl2::kChannelCount)] && c % 9 >= 6;
    if (ch.pair == Pair::kFirst) {
      const int g = c + 3;
      ch.connection = static_cast<uint8_t>(2 * additive_[static_cast<size_t>(c)] +
                                           additive_[static_cast<size_t>(g)]);
      ch.left = pan_left_[static_cast<size_t>(g)];
      ch.right = pan_right_[static_cast<size_t>(g)];
      // op1..op4: c's modulator and carrier, then g's; which of them reach the output.
      const uint8_t ops[4] = {level_of(c, false), level_of(c, true), level_of(g, false),
                              level_of(g, true)};
      static constexpr bool kOutput[4][4] = {
          {false, false, false, true},
          {false, true, false, true},
          {true, false, false, true},
          {true, false, true, true},
      };
      ch.volume = 0;
      for (int op = 0; op < 4; ++op)
        if (kOutput[ch.connection][op]) ch.volume = std::max(ch.volume, ops[op]);
    } else {
      ch.volume = level_of(c, true);
      if (additive_[static_cast<size_t>(c)] && !drum)
        ch.volume = std::max(ch.volume, level_of(c, false));
    }
  }
}

bool ChipView::WriteChangesNothing(uint8_t chip, uint16_t reg, uint8_t value) const {
  if (!chip_.WriteChangesNothing(chip, reg, value)) return false;
  // The rows shown: the write tried on a copy of them.
  ChipView tried(*this);
  if (chip == 0 && reg <= 0x1FF) {
    tried.Track(reg > 0xFF ? opl2::kChannelCount : 0, static_cast<uint8_t>(reg), value, reg > 0xFF);
  } else if (chip == 1 && shown_chips_ == 2 && reg <= 0xFF) {
    tried.Track(opl2::kChannelCount, static_cast<uint8_t>(reg), value, false);
  } else {
    return true;  // not shown
  }
  return tried.SameRows(*this);
}

bool ChipView::SameRows(const ChipView& other) const {
  return channels_ == other.channels_ && levels_ == other.levels_ && additive_ == other.additive_ &&
         pan_left_ == other.pan_left_ && pan_right_ == other.pan_right_ && new_ == other.new_ &&
         pairs_ == other.pairs_ && four_op_ == other.four_op_ && rhythm_ == other.rhythm_ &&
         drums_ == other.drums_;
}

void ChipView::TakeStrikes() {
  for (ChipChannelState& ch : channels_) ch.struck = false;
}

}  // namespace host::player
