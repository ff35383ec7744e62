// One run of the converter: the source files in, the built-in intro block's C++ source out.
#pragma once

#include <string>

#include "formats/intro/intro_file.h"
#include "problem/problem.h"

namespace assetc {

struct AssetPaths {
  std::string picture;  // indexed PNG; its PLTE holds the colours of indices 1..34
  std::string font;     // font sheet
  std::string pages;    // page texts
  std::string tune;     // the module's bytes
  std::string title;
};

// Reads and checks every file into `intro`, with the built-in shape rules as well as the rules
// every intro keeps: the problems of the first file that breaks one, none when all keep them.
problem::Problems ConvertAssets(const AssetPaths& paths, formats::intro::Intro& intro);

}  // namespace assetc
