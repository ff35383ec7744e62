// intro.toml: the few settings of an intro that no other file holds, in TOML (read by toml++:
// any string form, escapes, hexadecimal numbers; a key given twice, an unknown key or a value of
// the wrong type is refused by name, each with its line and column).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/intro/picture_input.h"
#include "problem/problem.h"

namespace formats::intro {

struct Settings {
  std::string title;
  std::array<uint8_t, 3> text_shade{};  // colour 33, 6-bit red, green, blue
  std::array<uint8_t, 3> text_face{};   // colour 34
  Placement placement;
  bool dither = true;
};

// Reads `text` over `defaults`. Errors are problems in the file `name` at a line and column, each
// "what is wrong, and what would be right", in the order of the file; all of them are reported (a
// file that is not TOML at all, from its first such place on, in one).
Settings ParseSettings(std::string_view text, const std::string& name, const Settings& defaults,
                       problem::Problems& errors);

// The file --init writes for `settings`.
std::string SettingsText(const Settings& settings);

}  // namespace formats::intro
