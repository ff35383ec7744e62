/*
 * Converts look names to and from Look values and fits a 4:3 picture into a frame.
 */
#include "host/look/look.h"

#include <algorithm>

namespace host::look {

std::optional<Look> ParseLook(std::string_view text) {
  if (text == "crt") return Look::kCrt;
  if (text == "sharp") return Look::kSharp;
  return std::nullopt;
}

FrameArea PictureArea(int width, int height) {
  // Cross-multiplied in 64 bits against overflow: 1920 x 1080 gives 5760 > 4320, so w = 1440 and x
  // = 240.
  if (static_cast<int64_t>(width) * 3 > static_cast<int64_t>(height) * 4) {
    const int w = std::min(width, (height * 4 / 3 + 1) / 2 * 2);
    return {(width - w) / 4 * 2, 0, w, height};
  }
  const int h = std::min(height, (width * 3 / 4 + 1) / 2 * 2);
  return {0, (height - h) / 4 * 2, width, h};
}

const char* LookName(Look look) {
  return look == Look::kCrt ? "crt" : "sharp";
}

}  // namespace host::look
