// The generated C++ source that defines the converted assets in the layouts of assets/assets.h.
#pragma once

#include <string>

#include "asset_layout.h"

namespace assetc {

std::string GeneratedSource(const PictureBytes& picture, const FontBytes& font,
                            const PageTextBytes& pages);

// Writes `contents` to `path` through a temporary file, so that a failed run never leaves a
// half-written file that the build would take as up to date. Throws AssetError on failure.
void WriteFileAtomically(const std::string& path, const std::string& contents);

}  // namespace assetc
