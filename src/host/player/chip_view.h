// What a chip log is playing, read from the register writes themselves: per channel the note (from
// its frequency number and block), whether it is keyed on and its carrier's level, and the
// drums of rhythm mode. Sits between a log's renderer and the chip, passing every write on.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "formats/chiplog/render.h"
#include "host/player/player_access.h"

namespace host::play {

struct ChipChannelState {
  uint16_t fnum = 0;  // 10 bits
  uint8_t block = 0;  // 3 bits
  bool key_on = false;
  uint8_t volume = 0;   // 0..63, the carrier's attenuation turned round
  bool struck = false;  // keyed on (or a drum hit) since the last TakeStrikes
};

// "A-4", "C#5" for the note nearest the frequency, "..." for none.
std::string ChipNoteText(uint16_t fnum, uint8_t block);

class ChipView final : public vgm::ChipTarget {
 public:
  explicit ChipView(vgm::ChipTarget& chip) : chip_(chip) {}
  // The first bank's nine channels are shown; an OPL3's second bank is heard only.
  void Write(uint16_t reg, uint8_t value) override;
  // The second chip of a dual log is heard but not shown.
  void WriteChip(uint8_t chip, uint16_t reg, uint8_t value) override {
    if (chip == 0)
      Write(reg, value);
    else
      chip_.WriteChip(chip, reg, value);
  }
  // Dropped only where the view would not change either.
  bool WriteChangesNothing(uint8_t chip, uint16_t reg, uint8_t value) const override;
  int Channels() const override { return chip_.Channels(); }
  void Generate(int16_t* out, size_t count) override { chip_.Generate(out, count); }

  const std::array<ChipChannelState, opl2::kChannelCount>& channels() const { return channels_; }
  bool rhythm() const { return rhythm_; }
  uint8_t drums() const { return drums_; }  // 0xBD's bits 0-4: HH CY TT SD BD
  // Clears the struck marks after the display has seen them.
  void TakeStrikes();

 private:
  vgm::ChipTarget& chip_;
  std::array<ChipChannelState, opl2::kChannelCount> channels_{};
  std::array<uint8_t, 0x20> levels_{};  // 0x40.. by operator slot
  bool rhythm_ = false;
  uint8_t drums_ = 0;
  void UpdateVolume(int channel);
};

}  // namespace host::play
