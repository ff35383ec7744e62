// The picture: an indexed PNG turned into the 320 x 105 bytes the program copies to its frame.
#pragma once

#include <string>

#include "asset_layout.h"
#include "png_files.h"

namespace assetc {

// Checks an already decoded image against the picture's rules; `name` is used in messages.
PictureBytes PictureFromImage(const IndexedImage& image, const std::string& name);

// Reads and checks the picture file. Throws AssetError naming the file and the broken rule.
PictureBytes ReadPicture(const std::string& path);

// The PNG palette that shows the picture as the program does: index 0 black, 1..34 the program's
// colours widened from 6 to 8 bits.
std::vector<Rgb> PicturePalette();

}  // namespace assetc
