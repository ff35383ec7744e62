// The CRT look, drawn by the CPU into a 32-bit buffer, redrawing only what changed: the VGA's
// 320 x 200 frame as its monitor showed it, 400 double-scanned lines with the beam's profile
// (thin and apart where dark, wide where bright), the mask's stripes, a little horizontal
// softness and the tube's gamma (crt_profile.h). A held page changes only in its bars, so a
// frame costs only those rows; a fade costs all of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "host/look/crt_profile.h"

namespace host::look {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

class CrtLook {
 public:
  // The buffer drawn into (0xXXRRGGBB pixels, `pitch_pixels` a row) and where the picture lies
  // in it. The next Draw draws the whole picture; the caller blacks out the rest.
  void SetTarget(uint32_t* pixels, int pitch_pixels, Rect picture);

  // Draws a 320 x 200 picture of palette indices with 256 0xFFRRGGBB colours. Appends to
  // `changed` the rectangles of the buffer it rewrote (none if nothing changed).
  void Draw(const uint8_t* indices, const uint32_t* colours, std::vector<Rect>& changed);

  // The rows of the picture (from its top) that depend on picture row `row`: [first, second).
  std::pair<int, int> ScreenRowsOf(int row) const {
    return {row_begin_[static_cast<size_t>(row)], row_end_[static_cast<size_t>(row)]};
  }

 private:
  // Brings the stored picture up to date; for each picture row, the columns that changed
  // (first > last: none).
  void FindChanges(const uint8_t* indices, const uint32_t* colours);
  void SoftenRow(int row, int begin, int end);
  void MarkRepeats(int row, int begin, int end);
  void ComposeRow(int y, int begin, int end);

  uint32_t* target_ = nullptr;
  int pitch_pixels_ = 0;
  Rect picture_;
  bool redraw_all_ = true;
  std::vector<ColumnTap> columns_;
  std::vector<int> same_taps_end_;  // for each screen column, the end of its run of the same taps
  CrtRowProfile rows_;
  CrtEncoding encoding_;
  // The screen columns that depend on each picture column, the screen rows on each picture row:
  // [begin, end).
  std::vector<int> column_begin_, column_end_, row_begin_, row_end_;
  // The last picture: indices, colours, the palette entries each row uses, each pixel's colour.
  std::vector<uint8_t> indices_ = std::vector<uint8_t>(320 * 200);
  std::vector<uint32_t> colours_ = std::vector<uint32_t>(256);
  std::vector<uint64_t> row_uses_ = std::vector<uint64_t>(200 * 4);
  std::vector<uint32_t> image_ = std::vector<uint32_t>(320 * 200);
  std::vector<int> first_changed_ = std::vector<int>(200), last_changed_ = std::vector<int>(200);
  // Each picture row softened to the screen's width: 0x00RRGGBB a column.
  std::vector<uint32_t> soft_;
  // For each softened column, whether it differs from the column three before it (1), or
  // repeats it (0).
  std::vector<uint8_t> differs_;
  // The screen columns to redo on each screen row: [begin, end).
  std::vector<int> redo_begin_, redo_end_;
};

}  // namespace host::look
