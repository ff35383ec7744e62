#include "formats/intro/picture_reader.h"

namespace formats::intro {
namespace {

problem::Problem Pixel(const std::string& name, int x, int y, int value, const char* rule) {
  return {.file = name,
          .text = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                  std::to_string(value) + rule};
}

// Starts from a std::string: GCC 12 at -O3 warns falsely (-Wrestrict) on a literal + a temporary.
std::string Describe(const Rgb& c) {
  return std::string("(") + std::to_string(c.red) + ", " + std::to_string(c.green) + ", " +
         std::to_string(c.blue) + ")";
}

}  // namespace

std::vector<Rgb> PicturePalette(const PaletteBytes& colours) {
  std::vector<Rgb> palette{{0, 0, 0}};
  for (int k = 1; k <= 34; ++k) {
    const uint8_t* c = &colours[3 * (k - 1)];
    palette.push_back({WidenDac(c[0]), WidenDac(c[1]), WidenDac(c[2])});
  }
  return palette;
}

std::optional<problem::Problem> PaletteFromPlte(const IndexedImage& image, const std::string& name,
                                                PaletteBytes& colours) {
  constexpr size_t kEntries = 35;  // black and indices 1..34
  if (image.palette.size() < kEntries) {
    return problem::Problem{
        .file = name,
        .text = "its PLTE has " + std::to_string(image.palette.size()) +
                " entries; it must hold black and the 34 colours of indices 1..34"};
  }
  const Rgb& black = image.palette[0];
  if (black.red != 0 || black.green != 0 || black.blue != 0) {
    return problem::Problem{.file = name,
                            .text = "palette entry 0 is " + Describe(black) +
                                    "; index 0 is black on the screen, so it must be (0, 0, 0)"};
  }
  colours = {};
  for (size_t k = 1; k < kEntries; ++k) {
    const Rgb& got = image.palette[k];
    const Rgb dac{NarrowToDac(got.red), NarrowToDac(got.green), NarrowToDac(got.blue)};
    const Rgb shown{WidenDac(dac.red), WidenDac(dac.green), WidenDac(dac.blue)};
    if (got.red != shown.red || got.green != shown.green || got.blue != shown.blue) {
      return problem::Problem{
          .file = name,
          .text = "palette entry " + std::to_string(k) + " is " + Describe(got) +
                  ", which the VGA's 6-bit DAC cannot show; the nearest it shows is " +
                  Describe(shown)};
    }
    colours[3 * (k - 1)] = dac.red;
    colours[3 * (k - 1) + 1] = dac.green;
    colours[3 * (k - 1) + 2] = dac.blue;
  }
  return std::nullopt;
}

std::optional<problem::Problem> PictureFromImage(const IndexedImage& image, const std::string& name,
                                                 PictureBytes& picture, PictureRules rules) {
  if (image.width != kPictureWidth || image.height != kPictureHeight) {
    return problem::Problem{.file = name,
                            .text = "is " + std::to_string(image.width) + " x " +
                                    std::to_string(image.height) + " pixels; the picture must be " +
                                    std::to_string(kPictureWidth) + " x " +
                                    std::to_string(kPictureHeight)};
  }
  picture = {};
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      const uint8_t v = image.pixels[static_cast<size_t>(y) * kPictureWidth + x];
      if (v > kPictureMaxIndex) {
        return Pixel(name, x, y, v, "; the picture may use palette indices 0..32 only");
      }
      const bool builtin = rules == PictureRules::kBuiltinPicture;
      if (builtin && v != 0 && y > kPictureLastInkRow) {
        return Pixel(name, x, y, v, "; the bottom row (104) must be all 0");
      }
      if (builtin && v != 0 && x >= kPictureFirstBlackColumn) {
        return Pixel(name, x, y, v, "; columns 306..319 must be all 0");
      }
      picture[static_cast<size_t>(y) * kPictureWidth + x] = v;
    }
  }
  return std::nullopt;
}

std::optional<problem::Problem> ReadPicture(const std::string& path, PictureBytes& picture) {
  IndexedImage image;
  if (auto problem = ReadIndexedPng(path, image)) return problem;
  return PictureFromImage(image, path, picture);
}

}  // namespace formats::intro
