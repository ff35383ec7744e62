// Sharp-bilinear scaling of the 320 x 200 picture to a video frame: the same as enlarging it by
// whole numbers with nearest sampling (to the smallest multiple that covers the frame) and then
// filtering linearly down, done in one pass. Every source pixel stays a solid block; only the
// seams between blocks are blended, and at whole multiples (1600 x 1200 = 5 x 6) nothing is.
#pragma once

#include <cstdint>
#include <vector>

namespace host::video {

// One output column (or row): the two source pixels it blends and the second one's weight
// (0..256).
struct AxisTap {
  int first = 0;
  int second = 0;
  int weight = 0;
};

std::vector<AxisTap> SharpBilinearTaps(int source_length, int output_length);

class SharpScaler {
 public:
  SharpScaler(int source_width, int source_height, int output_width, int output_height);

  // `rgb` is source_width x source_height x 3; `out` output_width x output_height x 3.
  void Scale(const uint8_t* rgb, uint8_t* out) const;

 private:
  int source_width_, output_width_;
  std::vector<AxisTap> columns_, rows_;
};

}  // namespace host::video
