// The picture: an indexed PNG turned into the 320 x 105 bytes the program copies to its frame.
#pragma once

#include <optional>
#include <string>

#include "formats/intro/asset_layout.h"
#include "formats/intro/png_files.h"
#include "problem/problem.h"

namespace formats::intro {

// Checks an already decoded image against the picture's rules into `picture`, or names the rule
// it breaks (in the file `name`). The built-in picture also keeps its bottom row and its 14
// rightmost columns black.
enum class PictureRules { kAnyPicture, kBuiltinPicture };
std::optional<problem::Problem> PictureFromImage(
    const IndexedImage& image, const std::string& name, PictureBytes& picture,
    PictureRules rules = PictureRules::kBuiltinPicture);

// Reads and checks the picture file.
std::optional<problem::Problem> ReadPicture(const std::string& path, PictureBytes& picture);

// The 6-bit colours of indices 1..34 from the picture's PLTE, whose entries 1..34 must each be a
// DAC value widened as the display shows it (so what the artist sees is what the program shows).
// Entry 0 must be black.
std::optional<problem::Problem> PaletteFromPlte(const IndexedImage& image, const std::string& name,
                                                PaletteBytes& colours);

// The PNG palette that shows a picture as the program does: index 0 black, 1..34 the 6-bit
// colours widened to 8 bits.
std::vector<Rgb> PicturePalette(const PaletteBytes& palette);

// The DAC value a PLTE component stands for (the inverse of WidenDac).
inline uint8_t NarrowToDac(uint8_t v) {
  return static_cast<uint8_t>((v * 63 + 127) / 255);
}

}  // namespace formats::intro
