/*
 * Turns a snapshot into the RGB bytes of the whole output picture. The constructor sets up one of
 * two drawers, and Rgb tells them apart by whether sharp_ is set. The CRT drawer paints into
 * frame_, which lives on between calls; the sharp one scales each snapshot afresh.
 */
#include "apps/record/frame_look.h"

#include <cstring>

#include "host/image/frame_image.h"

namespace apps::record {

FrameLook::FrameLook(host::look::Look look, int width, int height)
    : look_(look), width_(width), height_(height), area_(host::look::PictureArea(width, height)) {
  if (look == host::look::Look::kCrt) {
    // Opaque black gives the bars their colour. Draw is later given no target, so frame_ must not
    // be resized or reallocated after SetTarget.
    frame_.assign(static_cast<size_t>(width) * height, 0xFF000000u);
    crt_.SetTarget(frame_.data(), width, {area_.x, area_.y, area_.width, area_.height});
  } else {
    sharp_ = std::make_unique<host::video::SharpScaler>(320, 200, area_.width, area_.height);
  }
}

std::vector<uint8_t> FrameLook::Rgb(const pc::Snapshot& snapshot) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width_) * height_ * 3, 0);
  if (sharp_) {
    const std::vector<uint8_t> source = host::image::SnapshotToRgb(snapshot);
    std::vector<uint8_t> scaled(static_cast<size_t>(area_.width) * area_.height * 3);
    sharp_->Scale(source.data(), scaled.data());
    const size_t row = static_cast<size_t>(area_.width) * 3;
    for (int y = 0; y < area_.height; ++y) {
      // In a 1280-wide picture with the area at x = 160, y = 0, row 1 starts at byte (1280 + 160)
      // * 3 = 4320.
      std::memcpy(&rgb[(static_cast<size_t>(area_.y + y) * width_ + area_.x) * 3], &scaled[y * row],
                  row);
    }
    return rgb;
  }
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i) {
    colours[i] = 0xFF000000u | uint32_t{host::image::WidenDac(snapshot.palette[i][0])} << 16 |
                 uint32_t{host::image::WidenDac(snapshot.palette[i][1])} << 8 |
                 host::image::WidenDac(snapshot.palette[i][2]);
  }
  std::vector<host::look::Rect> changed;
  crt_.Draw(snapshot.pixels, colours, changed);
  // The whole frame is copied, not just the changed rectangles, because rgb starts out empty on
  // each call.
  for (size_t i = 0; i < frame_.size(); ++i) {
    rgb[3 * i] = static_cast<uint8_t>(frame_[i] >> 16);
    rgb[3 * i + 1] = static_cast<uint8_t>(frame_[i] >> 8);
    rgb[3 * i + 2] = static_cast<uint8_t>(frame_[i]);
  }
  return rgb;
}

}  // namespace apps::record
