/*
 * Rebuilds the intro's screens in memory as palette indices and turns them into RGB pixels.
 * PageFrame starts from the frame PictureFrame makes, draws the text into a copy, then takes only
 * the swept rows from that copy. FrameToRgb applies the palette and the scale last, so the drawing
 * code works in unscaled pixels.
 */
#include "page_preview.h"

#include "formats/intro/picture_reader.h"

namespace assetc {
namespace {

constexpr int kPictureTopRow = 50;
constexpr int kFirstSweptRow = 5;
constexpr int kLastSweptRow = 194;

}  // namespace

Frame PictureFrame(const formats::intro::PictureBytes& picture) {
  Frame frame(kFrameWidth * kFrameHeight, 0);
  // One flat copy is enough because the picture is as wide as the frame: byte 0 lands at 320 * 50
  // = 16000, the start of row 50.
  for (int i = 0; i < formats::intro::kPictureBytes; ++i)
    frame[kFrameWidth * kPictureTopRow + i] = picture[i];
  return frame;
}

Frame PageFrame(const formats::intro::PictureBytes& picture, const formats::intro::FontBytes& font,
                const formats::intro::GlyphAdvances& widths,
                const formats::intro::PageTextBytes& pages, int page) {
  const Frame background = PictureFrame(picture);
  Frame composed = background;
  for (int line = 1; line <= formats::intro::kLinesPerPage; ++line) {
    const uint8_t* codes =
        &pages[(page - 1) * formats::intro::kLinesPerPage * formats::intro::kCodesPerLine +
               (line - 1) * formats::intro::kCodesPerLine];
    int width = 0;
    for (int c = 0; c < formats::intro::kCodesPerLine; ++c) width += widths[codes[c]];
    int x = 160 - width / 2;
    const int y = 12 * line - 7;
    for (int c = 0; c < formats::intro::kCodesPerLine; ++c) {
      const uint8_t code = codes[c];
      if (code != 0 && code != formats::intro::kBlankCode) {
        for (int col = 0; col < formats::intro::kGlyphColumns; ++col) {
          for (int row = 0; row < formats::intro::kGlyphRows; ++row) {
            const uint8_t p = font[formats::intro::FontOffset(code, col, row)];
            // Glyph pixels of value 0 are transparent, so the picture shows through between the
            // strokes.
            if (p != 0) composed[kFrameWidth * (y + row) + x + col] = p;
          }
        }
      }
      // Codes that draw nothing still advance by their width, matching the sum used for centring.
      x += widths[code];
    }
  }
  Frame shown = background;
  // The end is exclusive, so the + 1 brings row 194 in: indices 1600 up to 62399.
  for (int i = kFrameWidth * kFirstSweptRow; i < kFrameWidth * (kLastSweptRow + 1); ++i) {
    shown[i] = composed[i];
  }
  return shown;
}

std::vector<uint8_t> FrameToRgb(const Frame& frame, const std::vector<formats::intro::Rgb>& palette,
                                int scale) {
  const int width = kFrameWidth * scale;
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * kFrameHeight * scale * 3);
  for (int y = 0; y < kFrameHeight * scale; ++y) {
    for (int x = 0; x < width; ++x) {
      // Integer division repeats each frame pixel: at scale 2, output columns 0 and 1 both read
      // frame column 0, and rows work the same way.
      const uint8_t index = frame[kFrameWidth * (y / scale) + x / scale];
      // An index beyond the palette comes out magenta instead of reading past its end.
      const formats::intro::Rgb c =
          index < palette.size() ? palette[index] : formats::intro::Rgb{255, 0, 255};
      uint8_t* out = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      out[0] = c.red;
      out[1] = c.green;
      out[2] = c.blue;
    }
  }
  return rgb;
}

}  // namespace assetc
