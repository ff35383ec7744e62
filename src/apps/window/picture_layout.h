// Where the 320 x 200 picture goes in a window, and how it is scaled there. A VGA monitor shows
// mode 0x13 at 4:3, so each pixel is 1.2 times as tall as it is wide.
#pragma once

#include <optional>

#include "host/look/look.h"

namespace apps::window {

inline constexpr int kPictureWidth = 320;
inline constexpr int kPictureHeight = 200;

// An integer scale k (each pixel k wide, 1.2 k tall) is used while it fills at least this share
// of the width a free 4:3 fit would: sharper pixels are worth a slightly smaller picture, but
// not half the screen.
inline constexpr double kIntegerScaleMinShare = 0.8;

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

struct Size {
  int w = 0, h = 0;
  bool operator==(const Size&) const = default;
};

// The picture's 4:3 rectangle, centred in a window of `window` pixels (black around it), with
// sharp pixels: a whole scale when it is large enough (see kIntegerScaleMinShare).
Rect PictureRect(Size window);
// The largest 4:3 rectangle, centred: the CRT look's, which needs no whole scale.
Rect FittedRect(Size window);

// The look in a window of `window` pixels: the one asked for, or by the picture's height.
host::look::Look LookFor(std::optional<host::look::Look> asked, Size window);
// The picture's rectangle in that look.
Rect LookRect(host::look::Look look, Size window);

// Sharp-bilinear: the picture is first enlarged by whole numbers with nearest sampling, to the
// smallest multiple of 320 x 200 that covers `picture`, then filtered linearly down to it. Each
// source pixel stays a solid block; only the seams between blocks are blended. When this equals
// the picture's size the second step is a plain copy.
Size PrescaleSize(Size picture);

}  // namespace apps::window
