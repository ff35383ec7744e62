// The emulated YM3812 as a target for chip-log renders.
#pragma once

#include "host/vgm/chip_log.h"
#include "host/vgm/render.h"
#include "pc/opl2/opl2.h"

namespace host::play {

// Chip logs and the emulator must agree on clock and sample length; otherwise renders would come
// out at the wrong pitch or speed.
static_assert(vgm::kYm3812ClockHz == opl2::kMasterClockHz);
static_assert(vgm::kChipClocksPerSample == opl2::kClocksPerSample);

class Opl2Target final : public vgm::ChipTarget {
 public:
  // Resetting here means the chip is ready for its first register write.
  explicit Opl2Target(const opl2::Options& options = {}) { opl2::Reset(chip_, options); }
  void Write(uint8_t reg, uint8_t value) override { opl2::WriteRegister(chip_, reg, value); }
  void Generate(int16_t* out, size_t count) override { opl2::Generate(chip_, out, count); }

 private:
  opl2::Chip chip_;
};

}  // namespace host::play
