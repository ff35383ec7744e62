/*
 * Turns the text of a font sheet into glyph pixels, a character-to-code table and advances, or
 * into the first problem met. ParseFontSheet works in two passes: the first reads each header and
 * its rows in file order, filling pixels and codes, and the second goes by glyph code, because
 * missing blocks, advances and descenders can be judged only once the whole text is read. The
 * GlyphBlock array links the passes and supplies lines and labels for messages. After a failure
 * the sheet may be partly filled, so its contents count only when no problem is returned.
 */
#include "formats/intro/font_reader.h"

#include <cctype>
#include <charconv>
#include <climits>

#include "formats/intro/text_file.h"
#include "host/console/unicode_text.h"
#include "host/console/utf8.h"

namespace formats::intro {
namespace {

constexpr char kLetterZero = 'O';
constexpr uint8_t kBlankAdvance = 4;  // the font has no zero: the letter O stands in for it

struct GlyphBlock {
  size_t header_line = 0;  // 0: no block seen for this code
  std::string label;       // the character as written in the header
};

// The label is named as a character only if one character uses it up; the comparison with the
// label's size keeps a longer label from being reported by its first character alone.
std::string Quoted(const GlyphBlock& block) {
  if (block.label == "space") return "(space)";
  size_t at = 0;
  char32_t c = 0;
  return host::console::NextUtf8(block.label, at, c) && at == block.label.size()
             ? host::console::NameCharacter(c)
             : host::console::QuoteText(block.label);
}

std::string GlyphName(int code, const GlyphBlock& block) {
  return "glyph " + std::to_string(code) + " " + Quoted(block);
}

// 0xFF marks a character that is no pixel. It cannot clash with a real value, as those are 0, 33
// and 34.
uint8_t PixelValue(char c) {
  switch (c) {
    case kTransparentPixel:
      return 0;
    case kShadePixel:
      return kShadeColour;
    case kFacePixel:
      return kFaceColour;
    default:
      return 0xFF;
  }
}

// Reads "glyph <code> <character>"; returns false if the line is no header at all. Words are
// separated by white space; the code is an optional sign and digits (0 when there are none, as a
// stream reads it: the caller refuses it), then the character and the rest of the line.
bool ParseHeader(std::string_view line, int& code, std::string& label, std::string& rest) {
  // The steps below share this position: word() holds it by reference and moves it past the word
  // it returns, so the calls must stay in the order of the header's parts.
  size_t at = 0;
  // The cast matters for UTF-8 labels: bytes from 0x80 up can be negative as char, and isspace is
  // undefined for such values.
  const auto space = [&](size_t i) { return std::isspace(static_cast<unsigned char>(line[i])); };
  const auto word = [&] {
    while (at < line.size() && space(at)) ++at;
    const size_t start = at;
    while (at < line.size() && !space(at)) ++at;
    return line.substr(start, at - start);
  };
  if (word() != "glyph") return false;
  while (at < line.size() && space(at)) ++at;
  const bool negative = at < line.size() && line[at] == '-';
  if (at < line.size() && (line[at] == '+' || line[at] == '-')) ++at;
  const size_t digits = at;
  while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) ++at;
  code = 0;
  // Without digits, label and rest are left as they were, so the caller has to test the code
  // before it looks at them.
  if (at == digits) return true;
  long long value = 0;
  // from_chars accepts no leading '+', so it is given the digits alone and the sign is applied
  // afterwards.
  const auto [end, error] = std::from_chars(line.data() + digits, line.data() + at, value);
  (void)end;
  if (error != std::errc() || value > INT_MAX) {
    code = negative ? INT_MIN : INT_MAX;  // out of range: refused by the caller
    return true;
  }
  code = static_cast<int>(negative ? -value : value);
  // The label begins where the digits stop, with or without white space between: "glyph 5 A" and
  // "glyph 5A" both give code 5 and label "A".
  label = std::string(word());
  rest = std::string(line.substr(at));
  return true;
}

// The rules a glyph's ink must keep; sets its advance (the rightmost inked column + 2, so one
// empty column separates it from the next glyph).
std::optional<problem::Problem> CheckInk(const FontBytes& font, int code, const GlyphBlock& block,
                                         const std::string& name, uint8_t& advance) {
  const std::string glyph = GlyphName(code, block);
  // Columns are scanned from left to right, so first_column is set once and last_column ends at
  // the rightmost ink. Both stay -1 for an empty glyph.
  int first_column = -1, last_column = -1;
  for (int col = 0; col < kGlyphColumns; ++col) {
    for (int row = 0; row < kGlyphRows; ++row) {
      if (font[FontOffset(code, col, row)] == 0) continue;
      if (code == kBlankCode) {
        return AtLine(name, block.header_line,
                      glyph + " must be blank, but pixel (column " + std::to_string(col) +
                          ", row " + std::to_string(row) + ") has ink");
      }
      if (first_column < 0) first_column = col;
      last_column = col;
    }
  }
  if (code == kBlankCode) {
    advance = kBlankAdvance;
    return std::nullopt;
  }
  // This also refuses a glyph with no ink at all (first_column is -1), so last_column is at least
  // 0 below.
  if (first_column != 0) {
    return AtLine(name, block.header_line,
                  glyph + " has no ink in column 0; every glyph's ink starts in column 0");
  }
  // Ink in columns 0 to 4 gives an advance of 6; ink that reaches column 6 gives 8, the widest
  // possible.
  advance = static_cast<uint8_t>(last_column + 2);
  return std::nullopt;
}

}  // namespace

std::optional<problem::Problem> ParseFontSheet(std::string_view text, const std::string& name,
                                               FontSheet& sheet, FontRules rules) {
  // Codes left from an earlier parse would be taken for duplicate characters below, so the sheet
  // must start empty.
  sheet = {};
  // Indexed by glyph code; slot 0 is not used.
  std::array<GlyphBlock, kGlyphCount + 1> blocks{};
  std::string utf8;
  if (auto problem = host::console::ReadUtf8Text(text, name, utf8)) return problem;
  const std::vector<std::string_view> lines = SplitLines(utf8);
  size_t i = 0;
  while (i < lines.size()) {
    const std::string_view line = lines[i];
    const size_t line_number = i + 1;
    ++i;
    // An empty line satisfies the first test, so front() is never called on one. '#' opens a
    // comment only between blocks: inside a block the row loop consumes the lines, and there it is
    // a pixel.
    if (line.find_first_not_of(" \t") == std::string_view::npos || line.front() == '#') continue;
    int code = -1;
    std::string label, rest;
    if (!ParseHeader(line, code, label, rest)) {
      return AtLine(name, line_number, "expected a block header 'glyph <code> <character>'");
    }
    if (code < 1 || code > kGlyphCount) {
      return AtLine(name, line_number, "glyph code must be 1..38");
    }
    // The word "space" keeps these defaults: the character ' ' and a label_end of 0, which the
    // test further down expects for it.
    char32_t character = ' ';
    size_t label_end = 0;
    if (label != "space" &&
        (label.empty() || !host::console::NextUtf8(label, label_end, character) ||
         label_end != label.size())) {
      // One past the end can never equal the label's size, so a label that is not exactly one
      // character fails the next test.
      label_end = label.size() + 1;
    }
    if (label.empty() || label_end != (label == "space" ? 0 : label.size()) ||
        rest.find_first_not_of(" \t") != std::string::npos) {
      return AtLine(name, line_number,
                    "a block header names one character (UTF-8, or 'space') after the code");
    }
    GlyphBlock& block = blocks[code];
    if (block.header_line != 0) {
      return AtLine(name, line_number,
                    "duplicate block for glyph " + std::to_string(code) + " (first at line " +
                        std::to_string(block.header_line) + ")");
    }
    // Recorded before the character is checked, because the message below quotes the block's
    // label.
    block = {line_number, label};
    if (sheet.codes[character] != 0) {
      return AtLine(name, line_number,
                    "character " + Quoted(block) + " already stands for glyph " +
                        std::to_string(sheet.codes[character]));
    }
    sheet.codes.Set(character, static_cast<uint8_t>(code));

    // i moves along with row, so after the last row it stands on the line after the block. Nothing
    // is skipped in here: a blank line inside a block is a row of 0 pixels and is refused.
    for (int row = 0; row < kGlyphRows; ++row, ++i) {
      const size_t row_line = i + 1;
      if (i >= lines.size()) {
        return AtLine(name, row_line,
                      GlyphName(code, block) + " ends after " + std::to_string(row) +
                          " rows; a glyph has 11");
      }
      // Characters, not bytes: a row drawn with '█' is seven characters of three bytes each.
      std::vector<char32_t> pixels;
      for (size_t at = 0; at < lines[i].size();) {
        char32_t c = 0;
        host::console::NextUtf8(lines[i], at, c);  // the text is UTF-8 (checked above)
        pixels.push_back(c);
      }
      if (pixels.size() != kGlyphColumns) {
        return AtLine(name, row_line,
                      GlyphName(code, block) + " row " + std::to_string(row) + " has " +
                          std::to_string(pixels.size()) + " pixels; a glyph row has 7");
      }
      for (int col = 0; col < kGlyphColumns; ++col) {
        // Testing the range before the cast keeps a wide character from being cut down to a valid
        // pixel: U+0123 would become 0x23, which is '#'.
        const uint8_t value =
            pixels[col] < 0x80 ? PixelValue(static_cast<char>(pixels[col])) : 0xFF;
        if (value == 0xFF) {
          return AtLine(name, row_line,
                        GlyphName(code, block) + " pixel (column " + std::to_string(col) +
                            ", row " + std::to_string(row) + ") is " +
                            host::console::NameCharacter(pixels[col]) +
                            "; a pixel is '.' (transparent), '+' (colour 33) or '#' (colour 34)");
        }
        // Rows are read across but stored column by column: glyph 2, column 3, row 4 goes to byte
        // 77 + 33 + 4 = 114.
        sheet.font[FontOffset(code, col, row)] = value;
      }
    }
  }

  std::string descenders;
  int descender_count = 0;
  for (int code = 1; code <= kGlyphCount; ++code) {
    if (blocks[code].header_line == 0) {
      return problem::Problem{.file = name,
                              .text = "missing block for glyph " + std::to_string(code)};
    }
    if (auto problem = CheckInk(sheet.font, code, blocks[code], name, sheet.widths[code]))
      return problem;
    bool low = false;
    for (int col = 0; col < kGlyphColumns; ++col) {
      low = low || sheet.font[FontOffset(code, col, kGlyphRows - 1)] != 0;
    }
    if (low) {
      ++descender_count;
      descenders += (descenders.empty() ? "" : ", ") + Quoted(blocks[code]);
    }
  }
  // Under kAnyFont the descenders are still counted, but their number does not matter.
  if (rules == FontRules::kBuiltinFont && descender_count != kDescenderCount) {
    return problem::Problem{.file = name,
                            .text = std::to_string(descender_count) +
                                    " glyphs have ink in row 10 (" + descenders +
                                    "); the font must have exactly 4 such descenders"};
  }
  // A character without a glyph reads as 0, so this catches a sheet that never names the space as
  // well as one that gives it another code.
  if (sheet.codes[' '] != kBlankCode) {
    return problem::Problem{.file = name, .text = "glyph 36 must stand for 'space'"};
  }
  // Text files may write the digit zero; it is shown as the letter O.
  if (sheet.codes['0'] == 0 && sheet.codes[kLetterZero] != 0) {
    // A sheet that draws its own '0' keeps it; only a missing one is mapped to the code of 'O'.
    sheet.codes.Set('0', sheet.codes[kLetterZero]);
  }
  return std::nullopt;
}

// The path doubles as the name in the parser's messages. If reading fails, the sheet is left as it
// was.
std::optional<problem::Problem> ReadFontSheet(const std::string& path, FontSheet& sheet,
                                              FontRules rules) {
  std::string text;
  if (auto problem = ReadTextFile(path, text)) return problem;
  return ParseFontSheet(text, path, sheet, rules);
}

}  // namespace formats::intro
