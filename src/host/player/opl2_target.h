// The emulated chip as a target for chip-log renders: one YM3812, two of a dual log, or the
// YMF262 (one or two) of an OPL3 log.
#pragma once

#include <algorithm>
#include <vector>

#include "formats/chiplog/chip_log.h"
#include "formats/chiplog/render.h"
#include "opl2/opl2.h"

namespace host::player {

// How the chips' outputs become the render's channels.
enum class ChipLayout {
  kMono,           // one OPL2, or two mixed into one sound (their sum, held to 16 bits)
  kDualLeftRight,  // two OPL2s, the first on the left and the second on the right, as the
                   // cards that had two wired them
  kOpl3Stereo,     // the YMF262's outputs A (left) and B (right); two chips' summed
  kOpl3Mono,       // the same, A and B mixed: their mean, rounded down
};

// The layout a log's chips play in: stereo for an OPL3 and for two OPL2s, unless `mono`.
inline ChipLayout LayoutFor(const formats::chiplog::ChipLogInfo& info, bool mono) {
  if (info.kind == formats::chiplog::ChipKind::kYmf262)
    return mono ? ChipLayout::kOpl3Mono : ChipLayout::kOpl3Stereo;
  return info.chips == 2 && !mono ? ChipLayout::kDualLeftRight : ChipLayout::kMono;
}

class Opl2Target final : public formats::chiplog::ChipTarget {
 public:
  // An OPL3 layout plays the YMF262 profile whatever `options` say.
  explicit Opl2Target(const opl2::Options& options = {}, int chips = 1,
                      ChipLayout layout = ChipLayout::kMono)
      : chips_(chips), layout_(layout) {
    opl2::Options chip_options = options;
    if (opl3()) chip_options.profile = opl2::Profile::kYmf262;
    opl2::Reset(chip_[0], chip_options);
    if (chips_ == 2) opl2::Reset(chip_[1], chip_options);
  }
  void Write(uint16_t reg, uint8_t value) override { opl2::WriteRegister(chip_[0], reg, value); }
  void WriteChip(uint8_t chip, uint16_t reg, uint8_t value) override {
    if (chip < chips_) opl2::WriteRegister(chip_[chip], reg, value);
  }
  bool WriteChangesNothing(uint8_t chip, uint16_t reg, uint8_t value) const override {
    return chip >= chips_ || opl2::WriteChangesNothing(chip_[chip], reg, value);
  }
  int Channels() const override {
    return layout_ == ChipLayout::kDualLeftRight || layout_ == ChipLayout::kOpl3Stereo ? 2 : 1;
  }
  void Generate(int16_t* out, size_t count) override {
    switch (layout_) {
      case ChipLayout::kMono:
        opl2::Generate(chip_[0], out, count);
        if (chips_ < 2) return;
        second_.resize(count);
        opl2::Generate(chip_[1], second_.data(), count);
        for (size_t i = 0; i < count; ++i) out[i] = Clamp(out[i] + second_[i]);
        return;
      case ChipLayout::kDualLeftRight:
        first_.resize(count);
        second_.resize(count);
        opl2::Generate(chip_[0], first_.data(), count);
        if (chips_ == 2) {
          opl2::Generate(chip_[1], second_.data(), count);
        } else {
          std::copy(first_.begin(), first_.end(), second_.begin());
        }
        for (size_t i = 0; i < count; ++i) {
          out[2 * i] = first_[i];
          out[2 * i + 1] = second_[i];
        }
        return;
      case ChipLayout::kOpl3Stereo:
        opl2::GenerateStereo(chip_[0], out, count);
        if (chips_ < 2) return;
        second_.resize(2 * count);
        opl2::GenerateStereo(chip_[1], second_.data(), count);
        for (size_t i = 0; i < 2 * count; ++i) out[i] = Clamp(out[i] + second_[i]);
        return;
      case ChipLayout::kOpl3Mono:
        first_.resize(2 * count);
        opl2::GenerateStereo(chip_[0], first_.data(), count);
        if (chips_ == 2) {
          second_.resize(2 * count);
          opl2::GenerateStereo(chip_[1], second_.data(), count);
          for (size_t i = 0; i < 2 * count; ++i) first_[i] = Clamp(first_[i] + second_[i]);
        }
        for (size_t i = 0; i < count; ++i) {
          out[i] = static_cast<int16_t>((first_[2 * i] + first_[2 * i + 1]) >> 1);
        }
        return;
    }
  }

 private:
  int chips_;
  ChipLayout layout_;
  opl2::Chip chip_[2];
  std::vector<int16_t> first_, second_;

  bool opl3() const {
    return layout_ == ChipLayout::kOpl3Stereo || layout_ == ChipLayout::kOpl3Mono;
  }
  static int16_t Clamp(int value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }
};

}  // namespace host::player
