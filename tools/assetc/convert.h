// One run of the converter: the three source files in, the generated source out.
#pragma once

#include <string>

namespace assetc {

struct AssetPaths {
  std::string picture;  // indexed PNG
  std::string font;     // font sheet
  std::string pages;    // page texts
};

// Reads and checks all three files and returns the generated C++ source. Throws AssetError.
std::string ConvertAssets(const AssetPaths& paths);

}  // namespace assetc
