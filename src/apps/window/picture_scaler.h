// The picture drawn by the CPU into a window-sized 32-bit buffer, redrawing only what changed.
// Under a software rasteriser, scaling the whole frame at every refresh costs more than the rest
// of the program together, while most frames change only a few rows (the colour ring) or a few
// pixels per row (the sweeps). The scaler keeps the last picture, finds the changed source
// pixels, and redraws only the output rectangles that depend on them.
#pragma once

#include <cstdint>
#include <vector>

#include "apps/window/picture_layout.h"

namespace apps::window {

// How one output line (a row or a column) samples the picture's lines under sharp-bilinear (see
// PrescaleSize): picture line `first`, blended with line `first + 1` by `next_weight` / 256.
// Away from the seams between source pixels the weight is 0: a plain copy.
struct LineTap {
  int first = 0;
  int next_weight = 0;  // 0..255
  bool operator==(const LineTap&) const = default;
};

// One tap per output line for `output_length` lines drawn from `picture_length`.
std::vector<LineTap> SharpBilinearTaps(int picture_length, int output_length);

// A 0xFFRRGGBB colour `next_weight` / 256 of the way from `a` to `b`.
uint32_t BlendColours(uint32_t a, uint32_t b, int next_weight);

class PictureScaler {
 public:
  // The buffer drawn into (0xXXRRGGBB pixels, `pitch_bytes` per row) and where the picture lies
  // in it. The next Draw redraws the whole picture; the caller blacks out the rest.
  void SetTarget(uint32_t* pixels, int pitch_bytes, Rect picture);

  // Draws a 320 x 200 picture of palette indices with 256 0xFFRRGGBB colours. Appends to
  // `changed` the rectangles of the buffer it rewrote (none if nothing changed).
  void Draw(const uint8_t* indices, const uint32_t* colours, std::vector<Rect>& changed);

 private:
  struct Band {
    int first_row = 0, last_row = 0, first_column = 0, last_column = 0;  // source, inclusive
  };
  // Finds the source pixels that changed since the last Draw and brings the stored picture up to
  // date; returns the changed rows merged into bands.
  std::vector<Band> FindChanges(const uint8_t* indices, const uint32_t* colours);
  void WidenRows(const Band& band);
  void ComposeRows(const Band& band, std::vector<Rect>& changed);

  uint32_t* target_ = nullptr;
  int pitch_pixels_ = 0;
  Rect picture_;
  bool redraw_all_ = true;
  std::vector<LineTap> column_taps_, row_taps_;
  // The output lines that depend on each source line: [begin, end).
  std::vector<int> column_begin_, column_end_, row_begin_, row_end_;
  // The last picture: indices, its colours, which palette entries each row uses, and each
  // source row scaled to the output width.
  std::vector<uint8_t> indices_ = std::vector<uint8_t>(kPictureWidth * kPictureHeight);
  std::vector<uint32_t> colours_ = std::vector<uint32_t>(256);
  std::vector<uint64_t> row_uses_ = std::vector<uint64_t>(kPictureHeight * 4);
  std::vector<uint32_t> image_ = std::vector<uint32_t>(kPictureWidth * kPictureHeight);
  std::vector<uint32_t> wide_rows_;
};

}  // namespace apps::window
