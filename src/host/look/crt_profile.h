// The numbers behind the CRT look, made once per picture size: how each screen column samples
// the VGA's pixels (the beam's horizontal spread), how each screen row samples its scan lines
// (the beam's profile, wider where it is brighter), and how the light of the phosphors comes out
// through the mask and the display's gamma. Everything after these tables is integer
// arithmetic, so a frame's bytes are the same wherever it is drawn.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace host::look {

// Linear light in the tables: 1.0 is this many units.
inline constexpr int kLightOne = 4096;

// One screen column: picture columns first..first + 2 weighted (sum 256 inside the picture;
// columns past its edges are black and weigh 0).
struct ColumnTap {
  int first = 0;
  std::array<int, 3> weight{};
};
std::vector<ColumnTap> CrtColumnTaps(int screen_width);

// One screen row: the light of the scan lines around it, from at most two picture rows (a
// picture row is two scan lines). `light[t][v]`: what a column of softened colour value v (0..255)
// on picture row `row[t]` gives this screen row, in kLightOne units; `rows` taps are used.
struct RowTap {
  int rows = 0;
  std::array<int, 2> row{};
  std::array<int, 2> table{};  // into CrtRowProfile::tables
};
struct CrtRowProfile {
  std::vector<RowTap> taps;                       // one per screen row
  std::vector<std::array<uint16_t, 256>> tables;  // the distinct ones
  int max_light = 0;                              // the most two taps can sum to
};
CrtRowProfile CrtRowTaps(int screen_height);

// Linear light (0..max_light) to an 8-bit display value, behind a mask stripe of the channel's
// own colour (`own`) or of another (`other`).
struct CrtEncoding {
  std::vector<uint8_t> own, other;
};
CrtEncoding CrtLightEncoding(int max_light);

// Which mask stripe column `x` (from the picture's left edge) is: 0 red, 1 green, 2 blue.
inline int MaskStripe(int x) {
  return x % 3;
}

}  // namespace host::look
