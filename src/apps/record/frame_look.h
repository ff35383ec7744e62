// The recorder's frames in a look (--look): the 320 x 200 frame drawn at --video-size, at 4:3
// with black bars as in the video, sharp or as on a CRT. Frames given in turn are drawn from what
// changed since the one before.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/look/crt_look.h"
#include "host/look/look.h"
#include "host/video/sharp_scaler.h"
#include "pc/machine.h"

namespace apps::record {

class FrameLook {
 public:
  FrameLook(host::look::Look look, int width, int height);

  // The frame as width x height x 3 RGB bytes.
  std::vector<uint8_t> Rgb(const pc::Snapshot& snapshot);

  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  host::look::Look look_;
  int width_, height_;
  host::look::FrameArea area_;
  std::vector<uint32_t> frame_;  // the CRT look's, 0xFFRRGGBB
  host::look::CrtLook crt_;
  std::unique_ptr<host::video::SharpScaler> sharp_;
};

}  // namespace apps::record
