// Who scales the picture: the GPU through SDL's renderer, or the CPU into the window's own
// surface (see PictureScaler). A real GPU scales a frame for next to nothing; a software
// rasteriser (Mesa's llvmpipe, SDL's software renderer) pays for every output pixel of every
// frame, so there the CPU redraws only what changed, which is a small part of most frames.
#pragma once

#include <string_view>

namespace host::window {

enum class PicturePath { kGpu, kCpu };

// `renderer_name` and `accelerated` as SDL reports the renderer it made, `gl_renderer` the
// OpenGL driver's own name (empty when the renderer is not OpenGL), `wanted` the user's choice
// ("gpu", "cpu", or empty for automatic).
PicturePath ChoosePicturePath(std::string_view renderer_name, bool accelerated,
                              std::string_view gl_renderer, std::string_view wanted);

}  // namespace host::window
