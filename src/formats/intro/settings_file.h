// intro.toml: the few settings of an intro that no other file holds, in a small plain subset of
// TOML: `key = value` lines, `#` comments, strings in double quotes, numbers, true/false and
// arrays of three numbers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/intro/picture_input.h"

namespace host::make {

struct Settings {
  std::string title;
  std::array<uint8_t, 3> text_shade{};  // colour 33, 6-bit red, green, blue
  std::array<uint8_t, 3> text_face{};   // colour 34
  Placement placement;
  bool dither = true;
};

// Reads `text` over `defaults`. Errors are whole lines "NAME:LINE: what is wrong, and what would
// be right"; all of them are reported.
Settings ParseSettings(std::string_view text, const std::string& name, const Settings& defaults,
                       std::vector<std::string>& errors);

// The file --init writes for `settings`.
std::string SettingsText(const Settings& settings);

}  // namespace host::make
