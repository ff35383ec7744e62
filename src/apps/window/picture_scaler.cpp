#include "apps/window/picture_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include <emmintrin.h>  // SSE2: every x86-64 has it

namespace apps::window {

namespace {

// What one more rectangle costs compared with redrawing pixels, in source pixels: a row's worth
// covers the per-rectangle work (a loop set-up here, a request to the display server there).
constexpr int kRectCostPixels = kPictureWidth;

// For each source line, the output lines that sample it: [begin, end). A line no output samples
// gets an empty range where it would lie, so the ranges of a span of lines stay ordered.
void DependentLines(const std::vector<LineTap>& taps, int picture_length, std::vector<int>& begin,
                    std::vector<int>& end) {
  const int output = static_cast<int>(taps.size());
  begin.assign(picture_length, output);
  end.assign(picture_length, 0);
  for (int d = 0; d < output; ++d) {
    const int a = taps[d].first;
    const int b = taps[d].next_weight ? a + 1 : a;
    for (int line = a; line <= b; ++line) {
      begin[line] = std::min(begin[line], d);
      end[line] = std::max(end[line], d + 1);
    }
  }
  for (int line = picture_length - 1; line >= 0; --line) {
    if (end[line] == 0) {
      begin[line] = line + 1 < picture_length ? begin[line + 1] : output;
      end[line] = begin[line];
    }
  }
}

// out[c] = BlendColours(a[c], b[c], next_weight) for c in [0, count), four pixels at a time: the
// rows between source rows are most of what a changed band redraws. Each channel is blended in 16
// bits, as BlendColours does, so the results are the same to the bit.
void BlendRows(const uint32_t* a, const uint32_t* b, int next_weight, uint32_t* out, int count) {
  const __m128i wb = _mm_set1_epi16(static_cast<int16_t>(next_weight));
  const __m128i wa = _mm_set1_epi16(static_cast<int16_t>(256 - next_weight));
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i zero = _mm_setzero_si128();
  int c = 0;
  for (; c + 4 <= count; c += 4) {
    const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + c));
    const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + c));
    // At most 255 * 256 per channel: no lane overflows 16 bits.
    const __m128i low =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pa, zero), wa),
                                     _mm_mullo_epi16(_mm_unpacklo_epi8(pb, zero), wb)),
                       8);
    const __m128i high =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(pa, zero), wa),
                                     _mm_mullo_epi16(_mm_unpackhi_epi8(pb, zero), wb)),
                       8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c),
                     _mm_or_si128(_mm_packus_epi16(low, high), opaque));
  }
  for (; c < count; ++c) out[c] = BlendColours(a[c], b[c], next_weight);
}

}  // namespace

std::vector<LineTap> SharpBilinearTaps(int picture_length, int output_length) {
  std::vector<LineTap> taps(std::max(0, output_length));
  if (picture_length <= 0 || output_length <= 0) return taps;
  // Nearest sampling to the smallest whole multiple that covers the output, then linear
  // filtering down to the output, sampled at each output pixel's centre.
  const int factor = (output_length + picture_length - 1) / picture_length;
  const int prescaled = picture_length * factor;
  for (int d = 0; d < output_length; ++d) {
    const double u =
        std::max(0.0, (d + 0.5) * prescaled / static_cast<double>(output_length) - 0.5);
    const int i0 = static_cast<int>(u);
    const int i1 = std::min(i0 + 1, prescaled - 1);
    const int a = i0 / factor;
    const int b = i1 / factor;
    int weight = b == a ? 0 : static_cast<int>(std::lround((u - i0) * 256));
    if (weight >= 256) {
      taps[d] = {b, 0};
    } else {
      taps[d] = {a, weight};
    }
  }
  return taps;
}

uint32_t BlendColours(uint32_t a, uint32_t b, int next_weight) {
  const auto w = static_cast<uint32_t>(next_weight);
  // Red and blue in one multiply, green in another: each channel has 16 bits of room.
  const uint32_t rb = (((a & 0xFF00FFu) * (256 - w) + (b & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
  const uint32_t g = (((a & 0x00FF00u) * (256 - w) + (b & 0x00FF00u) * w) >> 8) & 0x00FF00u;
  return 0xFF000000u | rb | g;
}

void PictureScaler::SetTarget(uint32_t* pixels, int pitch_bytes, Rect picture) {
  target_ = pixels;
  pitch_pixels_ = pitch_bytes / static_cast<int>(sizeof(uint32_t));
  picture_ = picture;
  redraw_all_ = true;
  column_taps_ = SharpBilinearTaps(kPictureWidth, picture.w);
  row_taps_ = SharpBilinearTaps(kPictureHeight, picture.h);
  DependentLines(column_taps_, kPictureWidth, column_begin_, column_end_);
  DependentLines(row_taps_, kPictureHeight, row_begin_, row_end_);
  wide_rows_.assign(static_cast<size_t>(kPictureHeight) * std::max(0, picture.w), 0);
}

std::vector<PictureScaler::Band> PictureScaler::FindChanges(const uint8_t* indices,
                                                            const uint32_t* colours) {
  uint64_t palette_changed[4] = {};
  for (int i = 0; i < 256; ++i) {
    if (redraw_all_ || colours[i] != colours_[i]) palette_changed[i / 64] |= uint64_t{1} << i % 64;
  }
  std::copy_n(colours, 256, colours_.begin());

  std::vector<Band> bands;
  for (int y = 0; y < kPictureHeight; ++y) {
    const uint8_t* now = indices + y * kPictureWidth;
    uint8_t* was = &indices_[static_cast<size_t>(y) * kPictureWidth];
    uint64_t* uses = &row_uses_[static_cast<size_t>(y) * 4];
    const bool indices_differ = redraw_all_ || std::memcmp(now, was, kPictureWidth) != 0;
    if (indices_differ) {
      std::memcpy(was, now, kPictureWidth);
      std::fill_n(uses, 4, 0);
      for (int x = 0; x < kPictureWidth; ++x) uses[now[x] / 64] |= uint64_t{1} << now[x] % 64;
    }
    const bool uses_changed_colour =
        (uses[0] & palette_changed[0]) | (uses[1] & palette_changed[1]) |
        (uses[2] & palette_changed[2]) | (uses[3] & palette_changed[3]);
    if (!indices_differ && !uses_changed_colour) continue;
    // Colour the row anew and find the span that differs.
    uint32_t* row = &image_[static_cast<size_t>(y) * kPictureWidth];
    int x0 = -1, x1 = -1;
    for (int x = 0; x < kPictureWidth; ++x) {
      const uint32_t c = colours[now[x]];
      if (c != row[x] || redraw_all_) {
        if (x0 < 0) x0 = x;
        x1 = x;
        row[x] = c;
      }
    }
    if (x0 < 0) continue;
    // Joined to the band above when one rectangle costs less than two.
    if (!bands.empty() && bands.back().last_row == y - 1) {
      Band& band = bands.back();
      const int rows = band.last_row - band.first_row + 1;
      const int joined_w = std::max(band.last_column, x1) - std::min(band.first_column, x0) + 1;
      const int joined_cost = (rows + 1) * joined_w + kRectCostPixels;
      const int separate_cost =
          rows * (band.last_column - band.first_column + 1) + (x1 - x0 + 1) + 2 * kRectCostPixels;
      if (joined_cost <= separate_cost) {
        band.last_row = y;
        band.first_column = std::min(band.first_column, x0);
        band.last_column = std::max(band.last_column, x1);
        continue;
      }
    }
    bands.push_back({y, y, x0, x1});
  }
  return bands;
}

void PictureScaler::WidenRows(const Band& band) {
  const int begin = column_begin_[band.first_column];
  const int end = column_end_[band.last_column];
  for (int y = band.first_row; y <= band.last_row; ++y) {
    const uint32_t* source = &image_[static_cast<size_t>(y) * kPictureWidth];
    uint32_t* wide = &wide_rows_[static_cast<size_t>(y) * picture_.w];
    for (int c = begin; c < end; ++c) {
      const LineTap tap = column_taps_[c];
      wide[c] = tap.next_weight
                    ? BlendColours(source[tap.first], source[tap.first + 1], tap.next_weight)
                    : source[tap.first];
    }
  }
}

void PictureScaler::ComposeRows(const Band& band, std::vector<Rect>& changed) {
  const int begin = column_begin_[band.first_column];
  const int end = column_end_[band.last_column];
  const int row_begin = row_begin_[band.first_row];
  const int row_end = row_end_[band.last_row];
  if (begin >= end || row_begin >= row_end) return;
  for (int r = row_begin; r < row_end; ++r) {
    const LineTap tap = row_taps_[r];
    uint32_t* out = target_ + static_cast<ptrdiff_t>(picture_.y + r) * pitch_pixels_ + picture_.x;
    const uint32_t* a = &wide_rows_[static_cast<size_t>(tap.first) * picture_.w];
    if (tap.next_weight == 0) {
      std::memcpy(out + begin, a + begin, static_cast<size_t>(end - begin) * sizeof *out);
      continue;
    }
    BlendRows(a + begin, a + picture_.w + begin, tap.next_weight, out + begin, end - begin);
  }
  changed.push_back({picture_.x + begin, picture_.y + row_begin, end - begin, row_end - row_begin});
}

void PictureScaler::Draw(const uint8_t* indices, const uint32_t* colours,
                         std::vector<Rect>& changed) {
  if (!target_ || picture_.w <= 0 || picture_.h <= 0) return;
  const std::vector<Band> bands = FindChanges(indices, colours);
  redraw_all_ = false;
  // Every band's source rows are widened before any output row is composed: an output row on
  // the seam between two bands reads both.
  for (const Band& band : bands) WidenRows(band);
  for (const Band& band : bands) ComposeRows(band, changed);
}

}  // namespace apps::window
