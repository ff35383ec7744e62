/*
 * Checks an indexed image against the program's picture rules and copies its palette indices
 * unchanged. The size is checked first, then the palette, then each pixel, and the first broken
 * rule throws with the entry or pixel named. The palette built here also serves to turn preview
 * frames into RGB.
 */
#include "picture_reader.h"

#include "asset_error.h"
#include "assets/assets.h"

namespace assetc {
namespace {

std::string Pixel(const std::string& name, int x, int y, int value) {
  return name + ": pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
         std::to_string(value);
}

// Starts from a std::string: GCC 12 at -O3 warns falsely (-Wrestrict) on a literal + a temporary.
std::string Describe(const Rgb& c) {
  return std::string("(") + std::to_string(c.red) + ", " + std::to_string(c.green) + ", " +
         std::to_string(c.blue) + ")";
}

}  // namespace

std::vector<Rgb> PicturePalette() {
  // TargetPalette has no entry for index 0, so black is added by hand and index k is read from
  // offset 3 * (k - 1): index 1 from 0, index 34 from 99.
  std::vector<Rgb> palette{{0, 0, 0}};
  for (int k = 1; k <= 34; ++k) {
    const uint8_t* c = &TargetPalette[3 * (k - 1)];
    palette.push_back({WidenDac(c[0]), WidenDac(c[1]), WidenDac(c[2])});
  }
  return palette;
}

PictureBytes PictureFromImage(const IndexedImage& image, const std::string& name) {
  // The pixel loops below use the fixed picture size as their bounds and row stride, so another
  // size must be refused before them.
  if (image.width != kPictureWidth || image.height != kPictureHeight) {
    throw AssetError(name + ": is " + std::to_string(image.width) + " x " +
                     std::to_string(image.height) + " pixels; the picture must be " +
                     std::to_string(kPictureWidth) + " x " + std::to_string(kPictureHeight));
  }
  // A paint program that reorders or rewrites the palette would make the artist see colours the
  // program never shows, so the file's palette must agree with the program's.
  const std::vector<Rgb> expected = PicturePalette();
  // Only entries 0..32 are compared, as higher indices are refused as pixels anyway. A shorter
  // palette is compared as far as it goes.
  for (size_t k = 0; k < image.palette.size() && k <= kPictureMaxIndex; ++k) {
    const Rgb& got = image.palette[k];
    const Rgb& want = expected[k];
    if (got.red != want.red || got.green != want.green || got.blue != want.blue) {
      throw AssetError(name + ": palette entry " + std::to_string(k) + " is " + Describe(got) +
                       " but the program shows index " + std::to_string(k) + " as " +
                       Describe(want));
    }
  }
  PictureBytes picture{};
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      const uint8_t v = image.pixels[static_cast<size_t>(y) * kPictureWidth + x];
      if (v > kPictureMaxIndex) {
        throw AssetError(Pixel(name, x, y, v) + "; the picture may use palette indices 0..32 only");
      }
      // The index limit comes first, so a value such as 40 in the bottom row is reported as a bad
      // index and not as ink in a black area.
      if (v != 0 && y > kPictureLastInkRow) {
        throw AssetError(Pixel(name, x, y, v) + "; the bottom row (104) must be all 0");
      }
      if (v != 0 && x >= kPictureFirstBlackColumn) {
        throw AssetError(Pixel(name, x, y, v) + "; columns 306..319 must be all 0");
      }
      picture[static_cast<size_t>(y) * kPictureWidth + x] = v;
    }
  }
  return picture;
}

PictureBytes ReadPicture(const std::string& path) {
  return PictureFromImage(ReadIndexedPng(path), path);
}

}  // namespace assetc
