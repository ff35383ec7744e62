// assetc_preview: writes picture.png and page1..3.png into a folder, 8-bit RGB at the screen's
// 320 x 200 (times --scale), showing the assets as the program shows them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "asset_error.h"
#include "font_reader.h"
#include "page_preview.h"
#include "pages_reader.h"
#include "picture_reader.h"
#include "png_files.h"

int main(int argc, char** argv) {
  std::string picture_path, font_path, pages_path, folder;
  int scale = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const char* value = argv[i + 1];
    if (option == "--picture") picture_path = value;
    if (option == "--font") font_path = value;
    if (option == "--pages") pages_path = value;
    if (option == "--output-dir") folder = value;
    if (option == "--scale") scale = std::atoi(value);
  }
  if (picture_path.empty() || font_path.empty() || pages_path.empty() || folder.empty() ||
      scale < 1 || scale > 8) {
    std::fprintf(stderr,
                 "usage: assetc_preview --picture P.png --font F.txt --pages T.txt --output-dir "
                 "DIR [--scale 1..8]\n");
    return 2;
  }
  try {
    const assetc::IndexedImage image = assetc::ReadIndexedPng(picture_path);
    const assetc::PictureBytes picture = assetc::PictureFromImage(image, picture_path);
    const std::vector<assetc::Rgb> palette =
        assetc::PicturePalette(assetc::PaletteFromPlte(image, picture_path));
    const assetc::FontSheet sheet = assetc::ReadFontSheet(font_path);
    const assetc::PageTextBytes pages = assetc::ReadPages(pages_path, sheet.codes);
    const int w = assetc::kFrameWidth * scale, h = assetc::kFrameHeight * scale;
    assetc::WriteRgbPng(folder + "/picture.png", w, h,
                        assetc::FrameToRgb(assetc::PictureFrame(picture), palette, scale));
    for (int page = 1; page <= assetc::kPageCount; ++page) {
      assetc::WriteRgbPng(
          folder + "/page" + std::to_string(page) + ".png", w, h,
          assetc::FrameToRgb(assetc::PageFrame(picture, sheet.font, sheet.widths, pages, page),
                             palette, scale));
    }
  } catch (const assetc::AssetError& error) {
    std::fprintf(stderr, "assetc_preview: error: %s\n", error.what());
    return 1;
  }
  return 0;
}
