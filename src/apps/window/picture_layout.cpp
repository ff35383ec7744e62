/*
 * Places the 320 x 200 picture in a window, using whole-number arithmetic that rounds down.
 * FittedRect gives the plain 4:3 fit. PictureRect starts from the same fit but shrinks it to a
 * whole scale when little width is lost, and LookRect picks between the two.
 */
#include "apps/window/picture_layout.h"

#include <algorithm>

namespace apps::window {

Rect FittedRect(Size window) {
  if (window.w <= 0 || window.h <= 0) return {};
  const int w = std::min(window.w, window.h * 4 / 3);
  const int h = w * 3 / 4;
  return {(window.w - w) / 2, (window.h - h) / 2, w, h};
}

host::look::Look LookFor(std::optional<host::look::Look> asked, Size window) {
  return asked.value_or(host::look::LookForRows(FittedRect(window).h));
}

Rect LookRect(host::look::Look look, Size window) {
  return look == host::look::Look::kCrt ? FittedRect(window) : PictureRect(window);
}

Rect PictureRect(Size window) {
  if (window.w <= 0 || window.h <= 0) return {};
  // The largest 4:3 rectangle that fits.
  int w = std::min(window.w, window.h * 4 / 3);
  int h = w * 3 / 4;
  // The largest whole scale: k * 320 wide, k * 240 tall.
  const int k = std::min(window.w / kPictureWidth, window.h / (kPictureHeight * 6 / 5));
  if (k >= 1 && k * kPictureWidth >= kIntegerScaleMinShare * w) {
    w = k * kPictureWidth;
    h = k * kPictureHeight * 6 / 5;
  }
  return {(window.w - w) / 2, (window.h - h) / 2, w, h};
}

Size PrescaleSize(Size picture) {
  auto multiple = [](int length, int unit) {
    // Rounds up, with one unit as the minimum: 1440 x 1080 gives 1600 x 1200.
    return std::max(1, (length + unit - 1) / unit) * unit;
  };
  return {multiple(picture.w, kPictureWidth), multiple(picture.h, kPictureHeight)};
}

}  // namespace apps::window
