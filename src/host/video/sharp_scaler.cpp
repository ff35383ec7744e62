/*
 * Works out once, for each output column and row, which two source pixels it blends and how
 * strongly, then applies those tables to every picture. Each output row is first blended
 * vertically into a line of source width, which is then blended horizontally.
 */
#include "host/video/sharp_scaler.h"

#include <algorithm>
#include <cmath>

namespace host::video {

std::vector<AxisTap> SharpBilinearTaps(int source_length, int output_length) {
  // Rounded up, so the enlarged image covers the output: 200 to 1080 gives 6, thus 1200 rows.
  // Output row 5 then lies at 5.61, between enlarged rows 5 and 6, and takes 100/256 of source row
  // 0 and 156/256 of row 1.
  const int factor = std::max(1, (output_length + source_length - 1) / source_length);
  const int prescaled = factor * source_length;
  std::vector<AxisTap> taps(static_cast<size_t>(output_length));
  for (int o = 0; o < output_length; ++o) {
    // The output pixel's centre in the prescaled image, and the two prescaled pixels around it.
    const double u =
        std::max(0.0, (o + 0.5) * prescaled / static_cast<double>(output_length) - 0.5);
    const int p = std::min(static_cast<int>(u), prescaled - 1);
    const int q = std::min(p + 1, prescaled - 1);
    const int weight = static_cast<int>(std::lround((u - p) * 256));
    const int first = p / factor, second = q / factor;
    taps[static_cast<size_t>(o)] = {first, second, first == second ? 0 : weight};
  }
  return taps;
}

SharpScaler::SharpScaler(int source_width, int source_height, int output_width, int output_height)
    : source_width_(source_width),
      output_width_(output_width),
      columns_(SharpBilinearTaps(source_width, output_width)),
      rows_(SharpBilinearTaps(source_height, output_height)) {}

void SharpScaler::Scale(const uint8_t* rgb, uint8_t* out) const {
  std::vector<int> line(static_cast<size_t>(source_width_) * 3);
  for (size_t y = 0; y < rows_.size(); ++y) {
    const AxisTap r = rows_[y];
    const uint8_t* a = rgb + static_cast<size_t>(r.first) * source_width_ * 3;
    const uint8_t* b = rgb + static_cast<size_t>(r.second) * source_width_ * 3;
    for (size_t i = 0; i < line.size(); ++i) line[i] = a[i] * (256 - r.weight) + b[i] * r.weight;
    uint8_t* o = out + y * output_width_ * 3;
    for (const AxisTap& c : columns_) {
      for (int k = 0; k < 3; ++k) {
        // Both passes have weights adding up to 256, so the sum is scaled by 65536; adding 32768
        // before the shift rounds to nearest.
        const int v = line[c.first * 3 + k] * (256 - c.weight) + line[c.second * 3 + k] * c.weight;
        *o++ = static_cast<uint8_t>((v + 32768) >> 16);
      }
    }
  }
}

}  // namespace host::video
