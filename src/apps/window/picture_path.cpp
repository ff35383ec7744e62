/*
 * Picks the CPU or GPU path by ruling out software rendering. In both functions an explicit "gpu"
 * or "cpu" wins over everything detected, and any other text means automatic. The first function
 * can only rule the GPU out early; otherwise it returns nothing and the second decides from the
 * renderer itself.
 */
#include "apps/window/picture_path.h"

namespace apps::window {

std::optional<PicturePath> PicturePathBeforeRenderer(std::string_view wanted,
                                                     std::string_view render_driver,
                                                     bool gpu_reachable) {
  if (wanted == "gpu") return PicturePath::kGpu;
  if (wanted == "cpu") return PicturePath::kCpu;
  if (render_driver == "software" || !gpu_reachable) return PicturePath::kCpu;
  return std::nullopt;
}

PicturePath ChoosePicturePath(std::string_view renderer_name, bool accelerated,
                              std::string_view gl_renderer, std::string_view wanted) {
  if (wanted == "gpu") return PicturePath::kGpu;
  if (wanted == "cpu") return PicturePath::kCpu;
  if (!accelerated || renderer_name == "software") return PicturePath::kCpu;
  // Mesa's rasterisers that run on the CPU, by the names their drivers report.
  for (const std::string_view cpu_driver :
       {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
    // A substring match, since drivers add details around these names. An empty name matches none
    // and leaves the GPU.
    if (gl_renderer.find(cpu_driver) != std::string_view::npos) return PicturePath::kCpu;
  }
  return PicturePath::kGpu;
}

}  // namespace apps::window
