// What a chip log is playing, read from the register writes themselves: per channel the note (from
// its frequency number and block), whether it is keyed on and its loudest output operator's
// level, an OPL3's pan and four-operator pairs, and the drums of rhythm mode. Sits between a log's
// renderer and the chip, passing every write on.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "formats/chiplog/render.h"
#include "host/player/player_access.h"

namespace host::player {

// The channels shown: an OPL3's two banks (0-8, 9-17), or two OPL2s' nine each (the second's
// as 9-17).
inline constexpr int kChipViewChannels = 2 * opl2::kChannelCount;

struct ChipChannelState {
  uint16_t fnum = 0;  // 10 bits
  uint8_t block = 0;  // 3 bits
  bool key_on = false;
  uint8_t volume = 0;   // 0..63, the loudest output operator's attenuation turned round
  bool struck = false;  // keyed on (or a drum hit) since the last TakeStrikes
  bool left = true;     // an OPL3's output A (left) and B (right); a pair's from its second
  bool right = true;
  // A four-operator pair (routed as one when NEW was set at its 0x104 or 0xC0 write): its first
  // channel carries the voice, its connection 2·CON(first) + CON(second); the second is part of
  // it.
  enum class Pair : uint8_t { kNone, kFirst, kSecond } pair = Pair::kNone;
  uint8_t connection = 0;  // 0..3, for Pair::kFirst
  bool operator==(const ChipChannelState&) const = default;
};

// "A-4", "C#5" for the note nearest the frequency, "..." for none.
std::string ChipNoteText(uint16_t fnum, uint8_t block);
// A four-operator connection as its operators' chain: '>' modulates, '+' adds ("1>2+3>4").
const char* FourOpConnectionText(uint8_t connection);

class ChipView final : public formats::chiplog::ChipTarget {
 public:
  // `shown_chips` 2: a dual OPL2 log, whose second chip is shown as channels 9-17. Otherwise
  // only the first chip is shown (a second YMF262 is heard only).
  explicit ChipView(formats::chiplog::ChipTarget& chip, int shown_chips = 1)
      : chip_(chip), shown_chips_(shown_chips) {
    pan_left_.fill(true);
    pan_right_.fill(true);
  }
  void Write(uint16_t reg, uint8_t value) override;
  void WriteChip(uint8_t chip, uint16_t reg, uint8_t value) override;
  // Dropped only where the view would not change either.
  bool WriteChangesNothing(uint8_t chip, uint16_t reg, uint8_t value) const override;
  int Channels() const override { return chip_.Channels(); }
  void Generate(int16_t* out, size_t count) override { chip_.Generate(out, count); }

  const std::array<ChipChannelState, kChipViewChannels>& channels() const { return channels_; }
  // Rhythm mode of the first chip (`unit` 0) or of a dual log's second (1).
  bool rhythm(int unit = 0) const { return rhythm_[static_cast<size_t>(unit)]; }
  // 0xBD's bits 0-4: HH CY TT SD BD
  uint8_t drums(int unit = 0) const { return drums_[static_cast<size_t>(unit)]; }
  // Clears the struck marks after the display has seen them.
  void TakeStrikes();

 private:
  formats::chiplog::ChipTarget& chip_;
  int shown_chips_;
  std::array<ChipChannelState, kChipViewChannels> channels_{};
  std::array<uint8_t, 0x40> levels_{};  // 0x40.. by operator offset, the second 0x20 for 9-17
  std::array<bool, kChipViewChannels> additive_{};  // CON
  std::array<bool, kChipViewChannels> pan_left_{}, pan_right_{};
  bool new_ = false;               // 0x105 bit 0
  uint8_t pairs_ = 0;              // 0x104 bits 0-5: which channels are firsts and seconds
  std::array<bool, 6> four_op_{};  // each pair as routed at its last routing write
  std::array<bool, 2> rhythm_{};
  std::array<uint8_t, 2> drums_{};
  // A register of channels `first`..`first` + 8; `bank1` for an OPL3's 0x1xx.
  void Track(int first, uint8_t index, uint8_t value, bool bank1);
  void Refresh();
  bool SameRows(const ChipView& other) const;
};

}  // namespace host::player
