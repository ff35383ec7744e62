// The intro's own data, the part a user may replace: one block of plain bytes in a fixed layout,
// the same in every build, so that a front end, a page or a DOS program carries another intro by
// putting another block in this one's place. The program reads it only through the names in
// assets.h.
#pragma once

#include <stdint.h>

// Byte offsets within the block. Every field is a byte array, so the layout has no padding and
// is the same for every compiler. Two-byte numbers are little-endian.
inline constexpr uint16_t IntroSignatureBytes = 16;  // "RETRACE INTRO", CR, LF, 0x1A
inline constexpr uint16_t IntroVersionOffset = 16;   // format version, 2 bytes
inline constexpr uint16_t IntroTuneSizeOffset = 18;  // the tune's length in bytes, 2 bytes
inline constexpr uint16_t IntroTitleOffset = 20;     // UTF-8 of one line, zero-filled
inline constexpr uint16_t IntroTitleBytes = 44;
inline constexpr uint16_t IntroHeaderBytes = 64;
inline constexpr uint16_t IntroFormatVersion = 1;

inline constexpr uint16_t IntroPictureBytes = 33600;  // 320 x 105
inline constexpr uint16_t IntroPaletteBytes = 102;    // indices 1..34, red green blue
inline constexpr uint16_t IntroFontBytes = 2926;      // 38 glyphs of 7 x 11
inline constexpr uint16_t IntroGlyphWidthBytes = 39;  // codes 0..38
inline constexpr uint16_t IntroPageTextBytes = 1920;  // 3 pages x 16 lines x 40 codes
// Everything before the tune: 38,651 bytes.
inline constexpr uint16_t IntroFixedBytes = IntroHeaderBytes + IntroPictureBytes +
                                            IntroPaletteBytes + IntroFontBytes +
                                            IntroGlyphWidthBytes + IntroPageTextBytes;

// The built-in module is 2,074 bytes, kept with zeros to 2,085.
inline constexpr uint16_t BuiltinTuneBytes = 2085;
#if __STDC_HOSTED__
// A hosted build keeps room for the longest tune the header can describe. The room beyond the
// tune is zeros.
inline constexpr uint16_t IntroTuneRoom = 65535;
#else
// The DOS program's block is as long as the built-in one; a longer tune runs on into the free
// part of the segment the linker script leaves after the image (see retrace.ld).
inline constexpr uint16_t IntroTuneRoom = BuiltinTuneBytes;
#endif

struct IntroData {
  uint8_t header[IntroHeaderBytes];
  uint8_t picture[IntroPictureBytes];
  uint8_t palette[IntroPaletteBytes];
  uint8_t font[IntroFontBytes];
  uint8_t glyph_widths[IntroGlyphWidthBytes];
  uint8_t page_texts[IntroPageTextBytes];
  uint8_t tune[IntroTuneRoom];
};

// The one block, in a section of its own (the DOS program's last loaded bytes). Never written by
// the program; a front end may put another intro's bytes in it before the program starts.
extern IntroData IntroBlock;
