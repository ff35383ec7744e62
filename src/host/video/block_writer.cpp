// Whole multiples of 320 x 200: every source pixel is a block of fx x fy output pixels, written
// from per-colour tables. A chroma sample covers 2 x 2 pixels, which at an odd factor can belong
// to two source pixels (one sample in five across at 5 x 6): it is their mean, as in the scaled
// path.
#include <algorithm>
#include <cstring>
#include <vector>

#include "host/image/frame_image.h"
#include "host/video/bt709.h"
#include "host/video/picture_writer.h"

namespace host::video {

namespace {

class BlockWriter : public PictureWriter {
 public:
  BlockWriter(PixelLayout layout, int width, int height)
      : layout_(layout), width_(width), fx_(width / 320), fy_(height / 200) {
    // Sample cx covers output columns 2cx and 2cx + 1, and dividing by the factor gives their
    // source columns. At factor 5, sample 0 lies within column 0, while sample 2 covers outputs 4
    // and 5 and so takes columns 0 and 1.
    for (int cx = 0; cx < width / 2; ++cx) {
      chroma_left_.push_back(2 * cx / fx_);
      chroma_right_.push_back((2 * cx + 1) / fx_);
    }
  }

  void Write(const pc::Snapshot& snapshot, const SourceRows& rows,
             const PicturePlanes& planes) override {
    if (rows.none()) return;
    TakeColours(snapshot.palette);
    if (layout_ == PixelLayout::kYuv420) {
      WriteYuv(snapshot.pixels, rows, planes);
    } else {
      WritePacked(snapshot.pixels, rows, planes, layout_ == PixelLayout::kBgrx ? 4 : 3);
    }
  }

 private:
  void TakeColours(const uint8_t (&palette)[256][3]) {
    for (int i = 0; i < 256; ++i) {
      const int r = image::WidenDac(palette[i][0]), g = image::WidenDac(palette[i][1]),
                b = image::WidenDac(palette[i][2]);
      luma_[i] = bt709::Luma(r, g, b);
      u_[i] = bt709::ChromaU(r, g, b);
      v_[i] = bt709::ChromaV(r, g, b);
      const uint8_t bytes[4] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                                static_cast<uint8_t>(b), 0};
      const uint8_t bgrx[4] = {bytes[2], bytes[1], bytes[0], 0};
      std::memcpy(packed_[i], layout_ == PixelLayout::kBgrx ? bgrx : bytes, 4);
    }
  }

  // The first of a block's rows from the source row, then copies of it.
  void WriteBlockRows(const uint8_t* source, int y, uint8_t* plane, int stride, int bytes) const {
    uint8_t* first = plane + static_cast<ptrdiff_t>(y) * fy_ * stride;
    uint8_t* out = first;
    for (int x = 0; x < 320; ++x) {
      const uint8_t* colour = packed_[source[x]];
      for (int k = 0; k < fx_; ++k, out += bytes)
        std::memcpy(out, colour, static_cast<size_t>(bytes));
    }
    // Only the picture's own bytes are copied, not the whole stride, so padding at the end of a
    // row is left alone.
    for (int r = 1; r < fy_; ++r) {
      std::memcpy(first + static_cast<ptrdiff_t>(r) * stride, first,
                  static_cast<size_t>(width_) * bytes);
    }
  }

  void WritePacked(const uint8_t* pixels, const SourceRows& rows, const PicturePlanes& planes,
                   int bytes) const {
    for (int y = 0; y < 200; ++y) {
      if (rows.test(static_cast<size_t>(y))) {
        WriteBlockRows(pixels + y * 320, y, planes.data[0], planes.stride[0], bytes);
      }
    }
  }

  void WriteYuv(const uint8_t* pixels, const SourceRows& rows, const PicturePlanes& planes) const {
    // These describe the chroma row written last in this call; -1 means none yet. They keep a
    // straddling row from being written twice and let equal rows be copied.
    int last_chroma_row = -1, last_top = -1, last_bottom = -1;
    for (int y = 0; y < 200; ++y) {
      if (!rows.test(static_cast<size_t>(y))) continue;
      const uint8_t* source = pixels + y * 320;
      uint8_t* first = planes.data[0] + static_cast<ptrdiff_t>(y) * fy_ * planes.stride[0];
      uint8_t* out = first;
      for (int x = 0; x < 320; ++x) {
        const uint8_t luma = luma_[source[x]];
        for (int k = 0; k < fx_; ++k) *out++ = luma;
      }
      for (int r = 1; r < fy_; ++r) {
        std::memcpy(first + static_cast<ptrdiff_t>(r) * planes.stride[0], first,
                    static_cast<size_t>(width_));
      }
      // The chroma rows over this block's rows; one that straddles two source rows reads both.
      for (int cy = std::max(y * fy_ / 2, last_chroma_row + 1); cy <= ((y + 1) * fy_ - 1) / 2;
           ++cy) {
        // At factor 5, chroma row 2 covers output rows 4 and 5, so it reads source rows 0 and 1.
        // Source row 0 writes it and source row 1 goes on from chroma row 3. If only source row 1
        // is flagged, it starts at chroma row 2, so the shared row is still brought up to date.
        const int top = 2 * cy / fy_, bottom = (2 * cy + 1) / fy_;
        // At factor 6, chroma rows 0 to 2 all read source row 0, so the second and third are
        // copies. The row above must come from this same call, as an older one may hold other
        // colours.
        if (cy == last_chroma_row + 1 && top == last_top && bottom == last_bottom) {
          CopyChromaRow(cy - 1, cy, planes);  // the row above read the same source rows
        } else {
          WriteChromaRow(pixels + top * 320, pixels + bottom * 320, cy, planes);
        }
        last_chroma_row = cy;
        last_top = top;
        last_bottom = bottom;
      }
    }
  }

  void CopyChromaRow(int from, int to, const PicturePlanes& planes) const {
    for (int p = 1; p < 3; ++p) {
      // One byte per chroma sample, so the count of samples is also the length of the row.
      std::memcpy(planes.data[p] + static_cast<ptrdiff_t>(to) * planes.stride[p],
                  planes.data[p] + static_cast<ptrdiff_t>(from) * planes.stride[p],
                  chroma_left_.size());
    }
  }

  void WriteChromaRow(const uint8_t* top, const uint8_t* bottom, int cy,
                      const PicturePlanes& planes) const {
    uint8_t* u = planes.data[1] + static_cast<ptrdiff_t>(cy) * planes.stride[1];
    uint8_t* v = planes.data[2] + static_cast<ptrdiff_t>(cy) * planes.stride[2];
    const size_t samples = chroma_left_.size();
    for (size_t cx = 0; cx < samples; ++cx) {
      const uint8_t a = top[chroma_left_[cx]], b = top[chroma_right_[cx]];
      const uint8_t c = bottom[chroma_left_[cx]], d = bottom[chroma_right_[cx]];
      // Inside one block the four colours are the same and the mean is that colour's own chroma.
      // The sum fits 32 bits easily: the largest share is 28,784 x 255 = 7,339,920, or 29,359,680
      // for four.
      u[cx] = bt709::ChromaFromSumOfFour(u_[a] + u_[b] + u_[c] + u_[d]);
      v[cx] = bt709::ChromaFromSumOfFour(v_[a] + v_[b] + v_[c] + v_[d]);
    }
  }

  PixelLayout layout_;
  int width_, fx_, fy_;
  std::vector<int> chroma_left_, chroma_right_;  // the source columns under each chroma sample
  uint8_t luma_[256] = {};
  int32_t u_[256] = {}, v_[256] = {};
  uint8_t packed_[256][4] = {};
};

}  // namespace

bool IsWholeBlockSize(int width, int height) {
  // At 4:3 only: any other shape takes bars beside or above the picture.
  return width >= 320 && height >= 200 && width % 320 == 0 && height % 200 == 0 &&
         width * 3 == height * 4;
}

std::unique_ptr<PictureWriter> MakeBlockWriter(PixelLayout layout, int width, int height) {
  return std::make_unique<BlockWriter>(layout, width, height);
}

// 1600 x 1200 is drawn in blocks of 5 x 6, whereas 1920 x 1080 leaves a remainder both ways and
// goes to the scaled writer.
std::unique_ptr<PictureWriter> MakePictureWriter(PixelLayout layout, int width, int height) {
  if (IsWholeBlockSize(width, height)) return MakeBlockWriter(layout, width, height);
  return MakeScaledWriter(layout, width, height);
}

}  // namespace host::video
