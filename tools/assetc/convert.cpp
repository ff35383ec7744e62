/*
 * Runs the asset files through the intro readers in a fixed order and gathers the results in one
 * Intro. The font comes before the page texts because ReadPages needs the codes that the font
 * sheet defines. The first step to fail ends the run, leaving the intro partly filled, so a caller
 * may use it only when no problems come back.
 */
#include "convert.h"

#include <algorithm>
#include <string>
#include <vector>

#include "formats/intro/font_reader.h"
#include "formats/intro/pages_reader.h"
#include "formats/intro/picture_reader.h"
#include "host/console/input_file.h"

namespace assetc {

problem::Problems ConvertAssets(const AssetPaths& paths, formats::intro::Intro& intro) {
  intro = {};
  intro.title = paths.title;
  formats::intro::IndexedImage image;
  if (auto problem = formats::intro::ReadIndexedPng(paths.picture, image)) return {*problem};
  if (auto problem = formats::intro::PictureFromImage(image, paths.picture, intro.picture))
    return {*problem};
  if (auto problem = formats::intro::PaletteFromPlte(image, paths.picture, intro.palette))
    return {*problem};
  formats::intro::FontSheet sheet;
  if (auto problem = formats::intro::ReadFontSheet(paths.font, sheet)) return {*problem};
  intro.font = sheet.font;
  intro.glyph_widths = sheet.widths;
  // ReadPages can report several problems at once, unlike the readers above that give at most one,
  // so its whole list is passed on.
  if (problem::Problems problems =
          formats::intro::ReadPages(paths.pages, sheet.codes, intro.page_texts);
      !problems.empty())
    return problems;
  // A module is at most 64 KiB (its 16-bit offsets); the room checked below is smaller still.
  constexpr size_t kMaxTuneBytes = 64u << 10;
  std::vector<uint8_t> tune;
  if (auto problem = host::console::ReadInputFile(paths.tune, kMaxTuneBytes, "a module", tune))
    return {*problem};
  intro.tune.assign(tune.begin(), tune.end());
  if (intro.tune.size() > BuiltinTuneBytes) {
    return {{.file = paths.tune,
             .text = "has " + std::to_string(intro.tune.size()) +
                     " bytes; the built-in tune's room holds " + std::to_string(BuiltinTuneBytes)}};
  }
  // These rules cover the assembled intro, not one input. Only the first problem is kept, and its
  // file name is replaced because no single source file is to blame.
  problem::Problems problems = formats::intro::CheckIntro(intro);
  if (!problems.empty()) {
    problems.resize(1);
    problems.front().file = "the built-in intro";
  }
  return problems;
}

}  // namespace assetc
