// Writes the show's 320 x 200 indexed frame into a video picture of any even size.
//
// The picture is shown at 4:3 whatever the frame's shape, with black bars where the shapes differ.
// When the size is a whole multiple of 320 x 200 at 4:3 (1600 x 1200: every pixel a 5 x 6 block)
// the picture is written straight from the palette: each colour's Y, U and V (or RGB bytes) once
// per frame, each block by table look-ups, and only the source rows asked for. Any other size goes
// through the sharp scaler in RGB and is converted after; at whole multiples both give the same
// bytes.
#pragma once

#include <memory>

#include "host/video/picture_planes.h"
#include "pc/machine.h"

namespace host::video {

class PictureWriter {
 public:
  virtual ~PictureWriter() = default;
  // Brings `planes`, which show an older picture, to `snapshot`'s: `rows` are the source rows
  // that differ between the two (all of them for a fresh buffer).
  virtual void Write(const pc::Snapshot& snapshot, const SourceRows& rows,
                     const PicturePlanes& planes) = 0;
};

// Whole multiples of 320 x 200 at 4:3 (1600 x 1200, 640 x 480 is not one: 2 x 2.4).
bool IsWholeBlockSize(int width, int height);

// Where the 4:3 picture goes in a frame of another shape: the whole height with black bars at
// the sides (16:9: pillarboxed, square pixels), or the whole width with bars above and below.
struct PictureRect {
  int x, y, width, height;
};
PictureRect PictureArea(int width, int height);

// The block writer at whole multiples, else the scaled one. Width and height are even.
std::unique_ptr<PictureWriter> MakePictureWriter(PixelLayout layout, int width, int height);
std::unique_ptr<PictureWriter> MakeBlockWriter(PixelLayout layout, int width, int height);
std::unique_ptr<PictureWriter> MakeScaledWriter(PixelLayout layout, int width, int height);
// The CRT look (host/look) at any even size.
std::unique_ptr<PictureWriter> MakeCrtWriter(PixelLayout layout, int width, int height);

// `rgb` (width x height x 3) into the planes of `layout`.
void ConvertRgb(const uint8_t* rgb, int width, int height, PixelLayout layout,
                const PicturePlanes& planes);

}  // namespace host::video
