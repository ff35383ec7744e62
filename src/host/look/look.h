// The picture's looks: `sharp` (square pixels, the VGA's frame as it is) and `crt` (the frame as a
// VGA monitor drew it: 400 double-scanned lines, a beam, a mask, the tube's gamma), and which
// one a picture of a given size gets by default.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace host::look {

enum class Look { kSharp, kCrt };

// Mode 0x13 is double-scanned: each of its 200 rows is drawn as two of the monitor's 400 lines.
inline constexpr int kScanLines = 400;
// The CRT look needs at least this many screen rows per scan line to show a line's profile
// (a bright core and a darker gap); below, sharp pixels look better.
inline constexpr int kCrtMinRowsPerLine = 3;

// The look chosen for a 4:3 picture `picture_rows` high when none is asked for.
inline Look LookForRows(int picture_rows) {
  return picture_rows >= kCrtMinRowsPerLine * kScanLines ? Look::kCrt : Look::kSharp;
}

// Where a 4:3 picture goes in a frame of `width` x `height` (a video's, a file's): the whole
// height with black bars at the sides, or the whole width with bars above and below; even sizes
// and places, so that 4:2:0's chroma pairs never straddle a bar's edge.
struct FrameArea {
  int x = 0, y = 0, width = 0, height = 0;
};
FrameArea PictureArea(int width, int height);

// "crt" or "sharp"; nothing for any other text.
std::optional<Look> ParseLook(std::string_view text);
const char* LookName(Look look);

}  // namespace host::look
