#include "convert.h"

#include <algorithm>
#include <string>
#include <vector>

#include "formats/intro/asset_error.h"
#include "formats/intro/font_reader.h"
#include "formats/intro/pages_reader.h"
#include "formats/intro/picture_reader.h"
#include "host/console/input_file.h"

namespace assetc {

formats::intro::Intro ConvertAssets(const AssetPaths& paths) {
  formats::intro::Intro intro;
  intro.title = paths.title;
  const formats::intro::IndexedImage image = formats::intro::ReadIndexedPng(paths.picture);
  intro.picture = formats::intro::PictureFromImage(image, paths.picture);
  intro.palette = formats::intro::PaletteFromPlte(image, paths.picture);
  const formats::intro::FontSheet sheet = formats::intro::ReadFontSheet(paths.font);
  intro.font = sheet.font;
  intro.glyph_widths = sheet.widths;
  intro.page_texts = formats::intro::ReadPages(paths.pages, sheet.codes);
  // A module is at most 64 KiB (its 16-bit offsets); the room checked below is smaller still.
  constexpr size_t kMaxTuneBytes = 64u << 10;
  std::vector<uint8_t> tune;
  std::string error;
  if (!host::console::ReadInputFile(paths.tune, kMaxTuneBytes, "a module", tune, error))
    throw formats::intro::AssetError(error);
  intro.tune.assign(tune.begin(), tune.end());
  if (intro.tune.size() > BuiltinTuneBytes) {
    throw formats::intro::AssetError(paths.tune + ": has " + std::to_string(intro.tune.size()) +
                                     " bytes; the built-in tune's room holds " +
                                     std::to_string(BuiltinTuneBytes));
  }
  const std::vector<std::string> problems = formats::intro::CheckIntro(intro);
  if (!problems.empty())
    throw formats::intro::AssetError("the built-in intro: " + problems.front());
  return intro;
}

}  // namespace assetc
