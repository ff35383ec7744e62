// Sizes that are not whole multiples: the sharp scaler in RGB, then the encoder's layout.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/image/frame_image.h"
#include "host/look/look.h"
#include "host/video/bt709.h"
#include "host/video/picture_writer.h"
#include "host/video/sharp_scaler.h"

namespace host::video {

// `rgb` has no padding between rows, while each plane has its own stride. For 4:2:0 both sizes
// must be even, or the last column or row would get no chroma sample.
void ConvertRgb(const uint8_t* rgb, int width, int height, PixelLayout layout,
                const PicturePlanes& planes) {
  const size_t row_bytes = static_cast<size_t>(width) * 3;
  if (layout == PixelLayout::kRgb) {
    for (int y = 0; y < height; ++y) {
      std::memcpy(planes.data[0] + static_cast<ptrdiff_t>(y) * planes.stride[0],
                  rgb + y * row_bytes, row_bytes);
    }
    return;
  }
  if (layout == PixelLayout::kBgrx) {
    for (int y = 0; y < height; ++y) {
      const uint8_t* in = rgb + y * row_bytes;
      uint8_t* out = planes.data[0] + static_cast<ptrdiff_t>(y) * planes.stride[0];
      for (int x = 0; x < width; ++x, in += 3, out += 4) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = 0;
      }
    }
    return;
  }
  // Only 4:2:0 gets this far: luma for every pixel first, then one U and one V for each 2 x 2
  // block.
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = rgb + y * row_bytes;
    uint8_t* out = planes.data[0] + static_cast<ptrdiff_t>(y) * planes.stride[0];
    for (int x = 0; x < width; ++x, in += 3) *out++ = bt709::Luma(in[0], in[1], in[2]);
  }
  for (int cy = 0; cy < height / 2; ++cy) {
    const uint8_t* top = rgb + 2 * cy * row_bytes;
    const uint8_t* bottom = top + row_bytes;
    uint8_t* u = planes.data[1] + static_cast<ptrdiff_t>(cy) * planes.stride[1];
    uint8_t* v = planes.data[2] + static_cast<ptrdiff_t>(cy) * planes.stride[2];
    for (int cx = 0; cx < width / 2; ++cx) {
      int32_t su = 0, sv = 0;
      // Two pixels of three bytes make a step of 6: cx = 1 reads the pixels at bytes 6 and 9 of
      // both rows, which are columns 2 and 3.
      for (const uint8_t* p :
           {top + 6 * cx, top + 6 * cx + 3, bottom + 6 * cx, bottom + 6 * cx + 3}) {
        su += bt709::ChromaU(p[0], p[1], p[2]);
        sv += bt709::ChromaV(p[0], p[1], p[2]);
      }
      u[cx] = bt709::ChromaFromSumOfFour(su);
      v[cx] = bt709::ChromaFromSumOfFour(sv);
    }
  }
}

namespace {

// Rebuilds and converts the whole frame whenever any source row changed, so `rows` only decides
// whether there is work to do.
class ScaledWriter : public PictureWriter {
 public:
  ScaledWriter(PixelLayout layout, int width, int height)
      : layout_(layout),
        width_(width),
        height_(height),
        area_(PictureArea(width, height)),
        scaler_(320, 200, area_.width, area_.height),
        scaled_(static_cast<size_t>(area_.width) * area_.height * 3),
        frame_(static_cast<size_t>(width) * height * 3, 0) {}

  void Write(const pc::Snapshot& snapshot, const SourceRows& rows,
             const PicturePlanes& planes) override {
    // Blended seams tie output rows to two source rows: the whole picture is redone.
    if (rows.none()) return;
    const std::vector<uint8_t> rgb = image::SnapshotToRgb(snapshot);
    scaler_.Scale(rgb.data(), scaled_.data());
    // Into the black frame at the picture's place (the bars stay black).
    const size_t row = static_cast<size_t>(area_.width) * 3;
    // The offset counts pixels first, then three bytes for each. With a picture 1440 wide at x =
    // 240, y = 0 in a 1920-wide frame, the first row goes to byte 720 and is 4320 bytes long.
    for (int y = 0; y < area_.height; ++y)
      std::memcpy(&frame_[(static_cast<size_t>(area_.y + y) * width_ + area_.x) * 3],
                  &scaled_[y * row], row);
    // Converts the bars as well, so a fresh buffer needs no separate clearing.
    ConvertRgb(frame_.data(), width_, height_, layout_, planes);
  }

 private:
  PixelLayout layout_;
  int width_, height_;
  // Must stay declared before scaler_ and scaled_: members are initialised in declaration order,
  // and both take their size from area_.
  PictureRect area_;
  SharpScaler scaler_;
  std::vector<uint8_t> scaled_, frame_;
};

}  // namespace

// Takes the rectangle from the same function as the CRT writer, so both looks put the picture in
// the same place.
PictureRect PictureArea(int width, int height) {
  const look::FrameArea area = look::PictureArea(width, height);
  return {area.x, area.y, area.width, area.height};
}

std::unique_ptr<PictureWriter> MakeScaledWriter(PixelLayout layout, int width, int height) {
  return std::make_unique<ScaledWriter>(layout, width, height);
}

}  // namespace host::video
