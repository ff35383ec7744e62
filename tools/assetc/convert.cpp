#include "convert.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "asset_error.h"
#include "font_reader.h"
#include "pages_reader.h"
#include "picture_reader.h"

namespace assetc {

host::intro::Intro ConvertAssets(const AssetPaths& paths) {
  host::intro::Intro intro;
  intro.title = paths.title;
  const IndexedImage image = ReadIndexedPng(paths.picture);
  intro.picture = PictureFromImage(image, paths.picture);
  intro.palette = PaletteFromPlte(image, paths.picture);
  const FontSheet sheet = ReadFontSheet(paths.font);
  intro.font = sheet.font;
  intro.glyph_widths = sheet.widths;
  intro.page_texts = ReadPages(paths.pages, sheet.codes);
  std::ifstream tune(paths.tune, std::ios::binary);
  if (!tune) throw AssetError(paths.tune + ": cannot be opened for reading");
  intro.tune.assign(std::istreambuf_iterator<char>(tune), std::istreambuf_iterator<char>());
  if (intro.tune.size() > BuiltinTuneBytes) {
    throw AssetError(paths.tune + ": has " + std::to_string(intro.tune.size()) +
                     " bytes; the built-in tune's room holds " + std::to_string(BuiltinTuneBytes));
  }
  const std::vector<std::string> problems = host::intro::CheckIntro(intro);
  if (!problems.empty()) throw AssetError("the built-in intro: " + problems.front());
  return intro;
}

}  // namespace assetc
