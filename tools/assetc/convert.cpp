/*
 * Turns the three asset files into generated source, reading the font sheet before the pages
 * because its character table encodes their text.
 */
#include "convert.h"

#include "font_reader.h"
#include "pages_reader.h"
#include "picture_reader.h"
#include "source_writer.h"

namespace assetc {

std::string ConvertAssets(const AssetPaths& paths) {
  const PictureBytes picture = ReadPicture(paths.picture);
  const FontSheet sheet = ReadFontSheet(paths.font);
  const PageTextBytes pages = ReadPages(paths.pages, sheet.codes);
  return GeneratedSource(picture, sheet.font, pages);
}

}  // namespace assetc
