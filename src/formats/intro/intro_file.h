// An intro's data as a value, and the .intro file: the intro block's bytes up to the tune's end.
// A file from outside is untrusted: it is read only after every fact the program relies on
// without checking has been proved.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "assets/intro_data.h"
#include "problem/problem.h"

namespace formats::intro {

struct Intro {
  std::string title;  // UTF-8 without control characters, at most 44 bytes
  std::array<uint8_t, IntroPictureBytes> picture{};
  std::array<uint8_t, IntroPaletteBytes> palette{};
  std::array<uint8_t, IntroFontBytes> font{};
  std::array<uint8_t, IntroGlyphWidthBytes> glyph_widths{};
  std::array<uint8_t, IntroPageTextBytes> page_texts{};
  std::vector<uint8_t> tune;
};

// The file's first 16 bytes.
inline constexpr char kIntroSignature[IntroSignatureBytes + 1] = "RETRACE INTRO\r\n\x1a";
// The longest .intro file: the fixed part and the longest tune the header can describe.
inline constexpr size_t kMaxIntroFileBytes = size_t{IntroFixedBytes} + 65535;

// The block's bytes, header first, up to the tune's last byte.
std::vector<uint8_t> EncodeIntro(const Intro& intro);

// Every rule the program's readers rely on: value ranges, the font's binding rules (code 36
// blank, every other glyph's ink from column 0 to its advance - 2), page codes, a title of
// UTF-8 text of one line, and a tune the player can play without reading outside it. One problem
// per broken rule (without a file name); none when the intro may be shown.
problem::Problems CheckIntro(const Intro& intro);

struct DecodedIntro {
  std::optional<Intro> intro;  // set only when `problems` is empty
  problem::Problems problems;  // at a byte of the file, or a rule from CheckIntro (no file name)
};

// Reads a .intro file's bytes: signature, version and length first, then CheckIntro.
DecodedIntro DecodeIntro(std::span<const uint8_t> file);

// Where the signature stands in `image` (a program file carrying an intro block), if it does
// exactly once.
std::optional<size_t> FindIntroBlock(std::span<const uint8_t> image);

// Advance widths as the binding rules derive them from the ink: 0 for the filler, 4 for the
// blank, the rightmost inked column + 2 for every other glyph (0 for a glyph without ink).
std::array<uint8_t, IntroGlyphWidthBytes> WidthsFromInk(std::span<const uint8_t> font);

}  // namespace formats::intro
