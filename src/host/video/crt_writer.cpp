// The CRT look in a video: the look drawn into a frame of our own (changed rows only), then the
// frame's rows that depend on the changed picture rows converted into the encoder's layout.
#include <algorithm>
#include <cstring>
#include <vector>

#include "host/image/frame_image.h"
#include "host/look/crt_look.h"
#include "host/look/look.h"
#include "host/video/bt709.h"
#include "host/video/picture_writer.h"

namespace host::video {

namespace {

// Keeps one drawn frame from call to call and converts only the parts a given buffer lacks. The
// buffers passed in may be of different ages, so what to convert is worked out afresh in each
// Write.
class CrtWriter : public PictureWriter {
 public:
  CrtWriter(PixelLayout layout, int width, int height)
      : layout_(layout),
        width_(width),
        height_(height),
        area_(look::PictureArea(width, height)),
        frame_(static_cast<size_t>(width) * height, 0xFF000000u),
        redo_(static_cast<size_t>(height), false) {
    // Draw is later called without a buffer, so the look goes on drawing into this memory: frame_
    // must not be resized or replaced while look_ is in use.
    look_.SetTarget(frame_.data(), width, {area_.x, area_.y, area_.width, area_.height});
  }

  void Write(const pc::Snapshot& snapshot, const SourceRows& rows,
             const PicturePlanes& planes) override {
    if (rows.none()) return;
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
      // Same layout as frame_, which both converters unpack by shifts: a widened red of 255 with
      // no green or blue becomes 0xFFFF0000.
      colours[i] = 0xFF000000u | uint32_t{image::WidenDac(snapshot.palette[i][0])} << 16 |
                   uint32_t{image::WidenDac(snapshot.palette[i][1])} << 8 |
                   image::WidenDac(snapshot.palette[i][2]);
    }
    changed_.clear();
    look_.Draw(snapshot.pixels, colours, changed_);
    // A fresh buffer takes all of the frame, bars included; an older one the rows that differ.
    std::fill(redo_.begin(), redo_.end(), rows.all());
    // The rows to convert come from `rows`, not from changed_: `rows` is counted from the picture
    // in `planes`, which can be older than the one last drawn into frame_. The look's row ranges
    // exclude their end and start at the picture's top, hence area_.y. Flags also mean that a row
    // reached from two source rows is converted once.
    for (int row = 0; row < 200; ++row) {
      if (!rows.test(static_cast<size_t>(row))) continue;
      const auto [begin, end] = look_.ScreenRowsOf(row);
      for (int y = begin; y < end; ++y) redo_[static_cast<size_t>(area_.y + y)] = true;
    }
    if (layout_ == PixelLayout::kYuv420) {
      for (int cy = 0; cy < height_ / 2; ++cy) {
        // A chroma row averages two frame rows, so a change in either redoes both. If only row 7
        // is flagged, cy = 3 rewrites luma rows 6 and 7 and chroma row 3.
        if (redo_[static_cast<size_t>(2 * cy)] || redo_[static_cast<size_t>(2 * cy + 1)])
          ConvertYuvPair(cy, planes);
      }
      return;
    }
    for (int y = 0; y < height_; ++y) {
      if (redo_[static_cast<size_t>(y)]) ConvertPacked(y, planes);
    }
  }

 private:
  void ConvertPacked(int y, const PicturePlanes& planes) const {
    const uint32_t* in = &frame_[static_cast<size_t>(y) * width_];
    uint8_t* out = planes.data[0] + static_cast<ptrdiff_t>(y) * planes.stride[0];
    const bool bgrx = layout_ == PixelLayout::kBgrx;
    for (int x = 0; x < width_; ++x) {
      const uint32_t c = in[x];
      if (bgrx) {
        std::memcpy(out, &c, 4);  // little-endian 0xXXRRGGBB is B, G, R, X
        // The copied top byte is the frame's 0xFF; the other writers store 0 here.
        out[3] = 0;
        out += 4;
      } else {
        *out++ = static_cast<uint8_t>(c >> 16);
        *out++ = static_cast<uint8_t>(c >> 8);
        *out++ = static_cast<uint8_t>(c);
      }
    }
  }

  void ConvertYuvPair(int cy, const PicturePlanes& planes) const {
    const uint32_t* top = &frame_[static_cast<size_t>(2 * cy) * width_];
    const uint32_t* bottom = top + width_;
    for (int r = 0; r < 2; ++r) {
      const uint32_t* in = r ? bottom : top;
      uint8_t* luma = planes.data[0] + static_cast<ptrdiff_t>(2 * cy + r) * planes.stride[0];
      for (int x = 0; x < width_; ++x) {
        const uint32_t c = in[x];
        luma[x] = bt709::Luma(c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF);
      }
    }
    uint8_t* u = planes.data[1] + static_cast<ptrdiff_t>(cy) * planes.stride[1];
    uint8_t* v = planes.data[2] + static_cast<ptrdiff_t>(cy) * planes.stride[2];
    for (int cx = 0; cx < width_ / 2; ++cx) {
      // The shares are summed unrounded and rounded once at the end. Four pure blue pixels give su
      // = 4 × 28784 × 255 = 29,359,680, which becomes 240; four equal greys give 0, which becomes
      // 128.
      int32_t su = 0, sv = 0;
      for (const uint32_t c : {top[2 * cx], top[2 * cx + 1], bottom[2 * cx], bottom[2 * cx + 1]}) {
        const int red = c >> 16 & 0xFF, green = c >> 8 & 0xFF, blue = c & 0xFF;
        su += bt709::ChromaU(red, green, blue);
        sv += bt709::ChromaV(red, green, blue);
      }
      u[cx] = bt709::ChromaFromSumOfFour(su);
      v[cx] = bt709::ChromaFromSumOfFour(sv);
    }
  }

  PixelLayout layout_;
  int width_, height_;
  look::FrameArea area_;
  std::vector<uint32_t> frame_;  // 0xFFRRGGBB, the bars black
  look::CrtLook look_;
  std::vector<look::Rect> changed_;
  std::vector<bool> redo_;  // the frame's rows to convert
};

}  // namespace

std::unique_ptr<PictureWriter> MakeCrtWriter(PixelLayout layout, int width, int height) {
  return std::make_unique<CrtWriter>(layout, width, height);
}

}  // namespace host::video
