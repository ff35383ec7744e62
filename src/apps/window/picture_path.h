// Who scales the picture: the GPU through SDL's renderer, or the CPU into the window's own
// surface (see PictureScaler). A real GPU scales a frame for next to nothing; a software
// rasteriser (Mesa's llvmpipe, SDL's software renderer) pays for every output pixel of every
// frame, so there the CPU redraws only what changed, which is a small part of most frames.
#pragma once

#include <optional>
#include <string_view>

namespace apps::window {

enum class PicturePath { kGpu, kCpu };

// The choice that can be made before any renderer exists, so that no OpenGL driver is loaded
// only to find out it should not be used (Mesa's llvmpipe holds 70 MB and a dozen threads for
// as long as the program runs). `wanted` is the user's choice ("gpu", "cpu" or empty),
// `render_driver` SDL's render-driver hint (SDL_RENDER_DRIVER), `gpu_reachable` whether the
// display server offers a GPU at all (an X server without DRI2, DRI3 or NVIDIA's GLX: Xvfb, a
// VNC server). Nothing: make the renderer and look at it (ChoosePicturePath).
std::optional<PicturePath> PicturePathBeforeRenderer(std::string_view wanted,
                                                     std::string_view render_driver,
                                                     bool gpu_reachable);

// `renderer_name` and `accelerated` as SDL reports the renderer it made, `gl_renderer` the
// OpenGL driver's own name (empty when the renderer is not OpenGL), `wanted` the user's choice
// ("gpu", "cpu", or empty for automatic).
PicturePath ChoosePicturePath(std::string_view renderer_name, bool accelerated,
                              std::string_view gl_renderer, std::string_view wanted);

}  // namespace apps::window
