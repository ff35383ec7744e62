#include "formats/intro/picture_quantise.h"

#include <libimagequant.h>

#include <algorithm>
#include <memory>
#include <vector>

#if RETRACE_QUANTISER_OPENMP
#include <omp.h>
#endif

namespace formats::intro {

namespace {

constexpr int kPictureColours = 32;
constexpr uint8_t kOpaqueFrom = 128;
// The DAC keeps 6 of the 8 bits: the quantiser need not tell apart colours that differ only in the
// two it drops.
constexpr int kDroppedBits = 2;

struct AttrFree {
  void operator()(liq_attr* a) const { liq_attr_destroy(a); }
};
struct ImageFree {
  void operator()(liq_image* i) const { liq_image_destroy(i); }
};
struct ResultFree {
  void operator()(liq_result* r) const { liq_result_destroy(r); }
};

// libimagequant runs its loops on OpenMP threads, whose idle ones spin between the loops: on the
// band's 33,600 pixels the spinning costs many times the work itself. A thread for each 256 K
// pixels, so a picture has only as many as its work keeps busy (the band: one).
void LimitQuantiserThreads([[maybe_unused]] size_t pixels) {
#if RETRACE_QUANTISER_OPENMP
  constexpr size_t kPixelsPerThread = 256u << 10;
  const size_t wanted = std::max<size_t>(1, pixels / kPixelsPerThread);
  omp_set_num_threads(static_cast<int>(std::min<size_t>(wanted, omp_get_num_procs())));
#endif
}

uint8_t NarrowToDac(uint8_t v) {
  return static_cast<uint8_t>((v * 63 + 127) / 255);
}

}  // namespace

std::optional<problem::Problem> QuantisePicture(const RgbaImage& band, bool dither,
                                                QuantisedPicture& out) {
  const size_t pixels = static_cast<size_t>(band.width) * band.height;
  // Opaque pixels over black, so that partly transparent edges darken as the screen shows them.
  std::vector<uint8_t> input(pixels * 4);
  bool any_transparent = false;
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* p = &band.rgba[i * 4];
    uint8_t* q = &input[i * 4];
    if (p[3] < kOpaqueFrom) {
      q[0] = q[1] = q[2] = q[3] = 0;
      any_transparent = true;
      continue;
    }
    for (int c = 0; c < 3; ++c) q[c] = static_cast<uint8_t>((p[c] * p[3] + 127) / 255);
    q[3] = 255;
  }
  LimitQuantiserThreads(pixels);
  std::unique_ptr<liq_attr, AttrFree> attr(liq_attr_create());
  if (!attr) {
    return problem::Problem{.text = "the colour quantiser could not start"};
  }
  // One more entry when there are transparent pixels: the quantiser gives them an entry of their
  // own, which becomes index 0.
  liq_set_max_colors(attr.get(), kPictureColours + (any_transparent ? 1 : 0));
  liq_set_min_posterization(attr.get(), kDroppedBits);
  liq_set_speed(attr.get(), 3);
  std::unique_ptr<liq_image, ImageFree> image(
      liq_image_create_rgba(attr.get(), input.data(), band.width, band.height, 0));
  liq_result* raw_result = nullptr;
  if (!image || liq_image_quantize(image.get(), attr.get(), &raw_result) != LIQ_OK) {
    return problem::Problem{.text = "the colour quantiser failed on the picture"};
  }
  std::unique_ptr<liq_result, ResultFree> result(raw_result);
  liq_set_dithering_level(result.get(), dither ? 1.0f : 0.0f);
  std::vector<uint8_t> mapped(pixels);
  if (liq_write_remapped_image(result.get(), image.get(), mapped.data(), mapped.size()) != LIQ_OK) {
    return problem::Problem{.text = "the colour quantiser could not map the picture"};
  }
  const liq_palette* palette = liq_get_palette(result.get());
  // Entries in the quantiser's order; the transparent one (if any) is index 0, the others 1..32.
  std::array<uint8_t, 256> index_of{};
  int next = 1;
  for (unsigned k = 0; k < palette->count; ++k) {
    const liq_color& c = palette->entries[k];
    if (c.a < kOpaqueFrom) {
      index_of[k] = 0;
      continue;
    }
    if (next > kPictureColours) {
      return problem::Problem{.text = "the colour quantiser returned more than 32 colours"};
    }
    index_of[k] = static_cast<uint8_t>(next);
    out.colours[3 * (next - 1)] = NarrowToDac(c.r);
    out.colours[3 * (next - 1) + 1] = NarrowToDac(c.g);
    out.colours[3 * (next - 1) + 2] = NarrowToDac(c.b);
    ++next;
  }
  out.colours_used = next - 1;
  for (size_t i = 0; i < pixels; ++i) out.pixels[i] = index_of[mapped[i]];
  return std::nullopt;
}

}  // namespace formats::intro
