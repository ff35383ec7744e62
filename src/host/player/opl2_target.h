// The emulated YM3812 as a target for chip-log renders: one chip, or the two of a dual log mixed
// into one sound (their sum, held to 16 bits, as two cards on one output would add up).
#pragma once

#include <algorithm>
#include <vector>

#include "formats/chiplog/chip_log.h"
#include "formats/chiplog/render.h"
#include "pc/opl2/opl2.h"

namespace host::play {

class Opl2Target final : public vgm::ChipTarget {
 public:
  explicit Opl2Target(const opl2::Options& options = {}, int chips = 1) : chips_(chips) {
    opl2::Reset(chip_[0], options);
    if (chips_ == 2) opl2::Reset(chip_[1], options);
  }
  void Write(uint8_t reg, uint8_t value) override { opl2::WriteRegister(chip_[0], reg, value); }
  void WriteChip(uint8_t chip, uint8_t reg, uint8_t value) override {
    if (chip < chips_) opl2::WriteRegister(chip_[chip], reg, value);
  }
  void Generate(int16_t* out, size_t count) override {
    opl2::Generate(chip_[0], out, count);
    if (chips_ < 2) return;
    second_.resize(count);
    opl2::Generate(chip_[1], second_.data(), count);
    for (size_t i = 0; i < count; ++i)
      out[i] = static_cast<int16_t>(std::clamp(out[i] + second_[i], -32768, 32767));
  }

 private:
  int chips_;
  opl2::Chip chip_[2];
  std::vector<int16_t> second_;
};

}  // namespace host::play
