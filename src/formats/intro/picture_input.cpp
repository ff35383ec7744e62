#include "formats/intro/picture_input.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace formats::intro {

namespace {

std::optional<problem::Problem> Begin(std::span<const uint8_t> file, png_image& image) {
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (file.size() < 8 || png_sig_cmp(file.data(), 0, 8) != 0) {
    return problem::Problem{.text = "not a PNG file"};
  }
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
    problem::Problem problem{.text = std::string("unreadable PNG (") + image.message + ")"};
    png_image_free(&image);
    return problem;
  }
  return std::nullopt;
}

std::optional<problem::Problem> WithinBounds(const png_image& image) {
  const uint64_t pixels = uint64_t{image.width} * image.height;
  if (image.width > kMaxPictureSide || image.height > kMaxPictureSide ||
      pixels > kMaxPicturePixels) {
    return problem::Problem{
        .text =
            "is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
            " pixels; a picture may have at most 16,384 on a side and 16,777,216 in all (make it "
            "smaller, the band shows 320 x 105)"};
  }
  return std::nullopt;
}

// The share of source pixel [i, i + 1) that falls into the destination interval [a, b).
double Overlap(double a, double b, int i) {
  return std::max(0.0, std::min(b, i + 1.0) - std::max(a, static_cast<double>(i)));
}

}  // namespace

std::optional<problem::Problem> ReadPngFacts(std::span<const uint8_t> file, PngFacts& facts) {
  png_image image;
  if (auto problem = Begin(file, image)) return problem;
  facts.width = static_cast<int>(image.width);
  facts.height = static_cast<int>(image.height);
  facts.indexed = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
  png_image_free(&image);
  // An animation's control chunk comes before the image data; libpng reads only the still image.
  for (size_t at = 8; at + 8 <= file.size();) {
    const uint32_t length = uint32_t{file[at]} << 24 | uint32_t{file[at + 1]} << 16 |
                            uint32_t{file[at + 2]} << 8 | file[at + 3];
    const std::string_view type(reinterpret_cast<const char*>(&file[at + 4]), 4);
    if (type == "IDAT") break;
    if (type == "acTL") facts.animated = true;
    if (length > file.size() - at - 8) break;
    at += size_t{length} + 12;
  }
  return std::nullopt;
}

std::optional<problem::Problem> DecodePng(std::span<const uint8_t> file, RgbaImage& out) {
  png_image image;
  if (auto problem = Begin(file, image)) return problem;
  if (auto problem = WithinBounds(image)) {
    png_image_free(&image);
    return problem;
  }
  image.format = PNG_FORMAT_RGBA;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgba.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    problem::Problem problem{.text = std::string("unreadable PNG (") + image.message + ")"};
    png_image_free(&image);
    out = {};
    return problem;
  }
  png_image_free(&image);
  return std::nullopt;
}

PlacedPicture PlaceInBand(const RgbaImage& image, const Placement& placement) {
  PlacedPicture placed;
  placed.band.width = kBandWidth;
  placed.band.height = kBandHeight;
  placed.band.rgba.assign(size_t{kBandWidth} * kBandHeight * 4, 0);
  if (image.width <= 0 || image.height <= 0) return placed;
  const double sx = static_cast<double>(kBandWidth) / image.width;
  const double sy = static_cast<double>(kBandHeight) / image.height;
  const double scale = placement.fit == Fit::kFit ? std::min(sx, sy) : std::max(sx, sy);
  const bool same_size = image.width == kBandWidth && image.height == kBandHeight;
  const double s = same_size ? 1.0 : scale;
  const int w = std::max(1, static_cast<int>(std::lround(image.width * s)));
  const int h = std::max(1, static_cast<int>(std::lround(image.height * s)));
  placed.scaled = !same_size;
  placed.scaled_width = w;
  placed.scaled_height = h;
  const int left = (kBandWidth - w) * placement.horizontal_percent / 100;
  const int top = (kBandHeight - h) * placement.vertical_percent / 100;
  // Each band pixel averages the source area it covers, weighted by alpha, so that transparent
  // pixels do not darken their neighbours' colour.
  const double step_x = static_cast<double>(image.width) / w;
  const double step_y = static_cast<double>(image.height) / h;
  for (int y = std::max(0, top); y < std::min(kBandHeight, top + h); ++y) {
    const double y0 = (y - top) * step_y, y1 = y0 + step_y;
    for (int x = std::max(0, left); x < std::min(kBandWidth, left + w); ++x) {
      const double x0 = (x - left) * step_x, x1 = x0 + step_x;
      double sum[4] = {0, 0, 0, 0}, area = 0;
      for (int j = static_cast<int>(y0);
           j < std::min(image.height, static_cast<int>(std::ceil(y1))); ++j) {
        const double wy = Overlap(y0, y1, j);
        for (int i = static_cast<int>(x0);
             i < std::min(image.width, static_cast<int>(std::ceil(x1))); ++i) {
          const double weight = wy * Overlap(x0, x1, i);
          const uint8_t* p = &image.rgba[(static_cast<size_t>(j) * image.width + i) * 4];
          const double a = weight * p[3];
          sum[0] += a * p[0];
          sum[1] += a * p[1];
          sum[2] += a * p[2];
          sum[3] += a;
          area += weight;
        }
      }
      uint8_t* out = &placed.band.rgba[(static_cast<size_t>(y) * kBandWidth + x) * 4];
      if (sum[3] > 0) {
        for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(std::lround(sum[c] / sum[3]));
      }
      out[3] = area > 0 ? static_cast<uint8_t>(std::lround(sum[3] / area)) : 0;
    }
  }
  return placed;
}

}  // namespace formats::intro
