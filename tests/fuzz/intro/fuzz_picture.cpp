// libFuzzer target: a byte string as a user's picture file, through the path up to the colour
// quantiser's input: the header, the bounded decode, and the placement into the band (fit or
// crop, placed where the input's first byte says).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "formats/intro/picture_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::unique_ptr<uint8_t[]> file(new uint8_t[size == 0 ? 1 : size]);
  if (size > 0) std::copy(data, data + size, file.get());
  const std::span<const uint8_t> bytes(file.get(), size);
  formats::intro::PngFacts facts;
  if (formats::intro::ReadPngFacts(bytes, facts)) return 0;
  formats::intro::RgbaImage image;
  if (formats::intro::DecodePng(bytes, image)) return 0;
  if (image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) __builtin_trap();
  const uint8_t choice = size > 40 ? data[40] : 0;
  formats::intro::Placement placement;
  placement.fit = choice & 1 ? formats::intro::Fit::kCrop : formats::intro::Fit::kFit;
  placement.horizontal_percent = (choice >> 1) % 101;
  placement.vertical_percent = (choice >> 4) * 100 / 15;
  const formats::intro::PlacedPicture placed = formats::intro::PlaceInBand(image, placement);
  if (placed.band.rgba.size() != size_t{320} * 105 * 4) __builtin_trap();
  return 0;
}
