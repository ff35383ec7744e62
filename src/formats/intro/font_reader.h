// The font sheet: a text file with one 7 x 11 block per glyph, turned into the program's Font
// bytes and the table of which character each glyph code stands for.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "formats/intro/asset_layout.h"
#include "problem/problem.h"

namespace formats::intro {

// Glyph code for each character (a Unicode code point) of the text files; 0 where a character
// has no glyph.
class CharacterCodes {
 public:
  uint8_t operator[](char32_t c) const {
    const auto it = codes_.find(c);
    return it == codes_.end() ? 0 : it->second;
  }
  void Set(char32_t c, uint8_t code) { codes_[c] = code; }
  const std::map<char32_t, uint8_t>& All() const { return codes_; }

 private:
  std::map<char32_t, uint8_t> codes_;
};

struct FontSheet {
  FontBytes font{};
  CharacterCodes codes{};
  // Advance per glyph code 0..38, from the ink: the rightmost inked column + 2, 4 for the blank.
  GlyphAdvances widths{};
};

// The rules every font keeps (code 36 blank, ink from column 0) and, for the built-in font
// alone, its shape: exactly four glyphs reach into row 10.
enum class FontRules { kAnyFont, kBuiltinFont };

// Pixel characters of the sheet.
inline constexpr char kTransparentPixel = '.';
inline constexpr char kShadePixel = '+';  // colour 33
inline constexpr char kFacePixel = '#';   // colour 34

// Parses and checks a sheet into `sheet`; `name` is the file its first problem names (at a line,
// where the problem has one).
std::optional<problem::Problem> ParseFontSheet(std::string_view text, const std::string& name,
                                               FontSheet& sheet,
                                               FontRules rules = FontRules::kBuiltinFont);
std::optional<problem::Problem> ReadFontSheet(const std::string& path, FontSheet& sheet,
                                              FontRules rules = FontRules::kBuiltinFont);

}  // namespace formats::intro
