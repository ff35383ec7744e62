/*
 * Packs an intro into one block of bytes, unpacks and checks such a block, and finds one inside a
 * larger image. The layout is a header with signature, version, tune size and title, then picture,
 * palette, font, glyph widths and page texts at fixed sizes, then the tune to the end. EncodeIntro
 * writes the parts in that order and DecodeIntro takes them back in the same order, so the two
 * must change together. EncodeIntro checks nothing itself; CheckIntro holds the content rules, and
 * DecodeIntro applies them before it hands out an intro.
 */
#include "formats/intro/intro_file.h"

#include <algorithm>
#include <cstring>

#include "formats/rad/module_check.h"
#include "host/console/utf8.h"

namespace formats::intro {

namespace {

// These glyph measures must agree with asset_layout.h, whose sizes the font sheet's parser uses:
// the functions below turn a font byte's index into a column with them.
constexpr int kGlyphCount = 38;
constexpr int kGlyphColumns = 7;
constexpr int kGlyphRows = 11;
constexpr int kGlyphBytes = kGlyphColumns * kGlyphRows;
constexpr uint8_t kBlankCode = 36;
constexpr uint8_t kBlankAdvance = 4;
constexpr uint8_t kHighestPictureIndex = 32;
constexpr uint8_t kHighestDacValue = 63;
constexpr uint8_t kHighestGlyphCode = 38;

// Low byte first: 0x34 followed by 0x12 reads as 0x1234. There is no bounds check, so the caller
// must know that both bytes exist.
uint16_t Read16(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// Overwrites two bytes that must already be there; it does not make the vector longer.
void Write16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<uint8_t>(value & 0xFF);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

template <size_t N>
void Append(std::vector<uint8_t>& out, const std::array<uint8_t, N>& part) {
  out.insert(out.end(), part.begin(), part.end());
}

// Copies as many bytes as the array holds and returns the offset just after them, so calls can be
// chained. The caller must have made sure that the file reaches that far.
template <size_t N>
size_t Take(std::span<const uint8_t> file, size_t offset, std::array<uint8_t, N>& part) {
  std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset), N, part.begin());
  return offset + N;
}

// The title is shown by the window, the page and the recorder's tags, never by the DOS program:
// UTF-8 text of one line.
bool TitleText(const std::string& title) {
  // Refuses the control characters below 0x20, 0x7F and 0x80..0x9F, line breaks and zero bytes
  // among them. An empty title passes.
  for (size_t at = 0; at < title.size();) {
    char32_t c = 0;
    if (!host::console::NextUtf8(title, at, c) || c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0))
      return false;
  }
  return true;
}

void CheckFont(const Intro& intro, problem::Problems& problems) {
  // Computed from the same font bytes, so the stored widths can be compared with what the ink
  // demands.
  const auto derived = WidthsFromInk(intro.font);
  for (int code = 1; code <= kGlyphCount; ++code) {
    const uint8_t* glyph = &intro.font[static_cast<size_t>(kGlyphBytes) * (code - 1)];
    int first_column = -1;
    for (int i = 0; i < kGlyphBytes; ++i) {
      const uint8_t p = glyph[i];
      if (p != 0 && p != 33 && p != 34) {
        problems.push_back({.text = "glyph " + std::to_string(code) + " has pixel value " +
                                    std::to_string(p) + "; a glyph pixel is 0, 33 or 34"});
        // One bad pixel value ends the whole font check, so neither the later glyphs nor the
        // widths are looked at.
        return;
      }
      // Pixels are stored column by column, 11 to a column, so byte 25 lies in column 2, row 3. As
      // i rises, the first ink found is also the leftmost.
      if (p != 0 && first_column < 0) first_column = i / kGlyphRows;
    }
    if (code == kBlankCode) {
      if (first_column >= 0)
        problems.push_back({.text = "glyph 36 (the blank) has ink; it must be empty"});
      continue;
    }
    // An empty glyph still has -1 here and is reported as well.
    if (first_column != 0) {
      problems.push_back({.text = "glyph " + std::to_string(code) +
                                  " has no ink in column 0; every glyph but 36 starts there"});
    }
  }
  // The comparison includes code 0, whose advance must be 0. Only the first width that differs is
  // reported.
  if (intro.glyph_widths != derived) {
    for (int code = 0; code <= kGlyphCount; ++code) {
      if (intro.glyph_widths[code] == derived[code]) continue;
      problems.push_back({.text = "glyph " + std::to_string(code) + " advances " +
                                  std::to_string(intro.glyph_widths[code]) +
                                  " pixels, but its ink makes it " +
                                  std::to_string(derived[code])});
      break;
    }
  }
}

}  // namespace

// The font must hold at least 38 x 77 = 2,926 bytes. The last inked byte decides the width: byte
// 50 of a glyph is in column 4, which gives 6. The blank gets 4 whatever its pixels are, and
// another glyph without ink gets 0, as does code 0.
std::array<uint8_t, IntroGlyphWidthBytes> WidthsFromInk(std::span<const uint8_t> font) {
  std::array<uint8_t, IntroGlyphWidthBytes> widths{};
  for (int code = 1; code <= kGlyphCount; ++code) {
    int last_column = -1;
    for (int i = 0; i < kGlyphBytes; ++i) {
      if (font[static_cast<size_t>(kGlyphBytes) * (code - 1) + i] != 0)
        last_column = i / kGlyphRows;
    }
    widths[code] = code == kBlankCode ? kBlankAdvance
                   : last_column < 0  ? 0
                                      : static_cast<uint8_t>(last_column + 2);
  }
  return widths;
}

// Expects an intro that CheckIntro accepts: the tune's size has to fit the header's 16 bits, and a
// title beyond the field's length is cut.
std::vector<uint8_t> EncodeIntro(const Intro& intro) {
  // The zero fill also pads the title field; DecodeIntro insists on zeros after the title's end.
  std::vector<uint8_t> out(IntroHeaderBytes, 0);
  std::memcpy(out.data(), kIntroSignature, IntroSignatureBytes);
  Write16(out, IntroVersionOffset, IntroFormatVersion);
  Write16(out, IntroTuneSizeOffset, static_cast<uint16_t>(intro.tune.size()));
  const size_t title_bytes = std::min<size_t>(intro.title.size(), IntroTitleBytes);
  std::memcpy(out.data() + IntroTitleOffset, intro.title.data(), title_bytes);
  Append(out, intro.picture);
  Append(out, intro.palette);
  Append(out, intro.font);
  Append(out, intro.glyph_widths);
  Append(out, intro.page_texts);
  out.insert(out.end(), intro.tune.begin(), intro.tune.end());
  return out;
}

// Gathers problems instead of stopping at the first, but the picture, the palette and the page
// texts each report only their first bad byte, which keeps the list short for badly damaged data.
problem::Problems CheckIntro(const Intro& intro) {
  problem::Problems problems;
  if (intro.title.size() > IntroTitleBytes) {
    problems.push_back(
        {.text = "the title has " + std::to_string(intro.title.size()) + " bytes; at most 44 fit"});
  }
  if (!TitleText(intro.title)) {
    problems.push_back(
        {.text =
             "the title is not UTF-8 text of one line (it holds a control character or a byte that "
             "is not UTF-8)"});
  }
  for (size_t i = 0; i < intro.picture.size(); ++i) {
    if (intro.picture[i] > kHighestPictureIndex) {
      // Rows are 320 pixels wide: byte 1,000 is pixel (40, 3).
      problems.push_back({.text = "picture pixel (" + std::to_string(i % 320) + ", " +
                                  std::to_string(i / 320) + ") is " +
                                  std::to_string(intro.picture[i]) +
                                  "; the picture uses palette indices 0..32"});
      break;
    }
  }
  for (size_t i = 0; i < intro.palette.size(); ++i) {
    if (intro.palette[i] > kHighestDacValue) {
      // Three components make a colour and the numbering starts at 1, so byte 7 belongs to colour
      // 3.
      problems.push_back({.text = "colour " + std::to_string(i / 3 + 1) + " has a component of " +
                                  std::to_string(intro.palette[i]) + "; the DAC takes 0..63"});
      break;
    }
  }
  CheckFont(intro, problems);
  for (size_t i = 0; i < intro.page_texts.size(); ++i) {
    if (intro.page_texts[i] > kHighestGlyphCode) {
      problems.push_back({.text = "page " + std::to_string(i / 640 + 1) + " line " +
                                  std::to_string(i % 640 / 40 + 1) + " holds glyph code " +
                                  std::to_string(intro.page_texts[i]) + "; codes are 0..38"});
      break;
    }
  }
  // The upper limit is what the 16-bit size field can express. The module check runs only on a
  // tune whose size is in range.
  if (intro.tune.empty() || intro.tune.size() > 65535) {
    problems.push_back({.text = "the tune has " + std::to_string(intro.tune.size()) +
                                " bytes; a tune has 1..65,535"});
  } else if (const auto problem = rad::CheckModule(intro.tune)) {
    problems.push_back(
        {.text = "the tune, byte " + std::to_string(*problem->byte) + ": " + problem->text});
  }
  return problems;
}

// The checks on size, signature, version and tune length return at once, because the reads after
// them depend on them. From the title on, problems are collected together, and the intro is set
// only if there are none.
DecodedIntro DecodeIntro(std::span<const uint8_t> file) {
  DecodedIntro result;
  if (file.size() < IntroFixedBytes ||
      std::memcmp(file.data(), kIntroSignature, IntroSignatureBytes) != 0) {
    // Tells a cut-off intro from a foreign file. The size is tested first so that the comparison
    // never reads past the end of a very short file.
    const bool signed_intro = file.size() >= IntroSignatureBytes &&
                              std::memcmp(file.data(), kIntroSignature, IntroSignatureBytes) == 0;
    result.problems.push_back(
        signed_intro ? problem::Problem{.byte = file.size(),
                                        .text = "the file ends inside the intro's fixed part (" +
                                                std::to_string(IntroFixedBytes) + " bytes)"}
                     : problem::Problem{.byte = 0,
                                        .text = "not an intro file (it does not start with "
                                                "\"RETRACE INTRO\")"});
    return result;
  }
  const uint16_t version = Read16(file, IntroVersionOffset);
  if (version != IntroFormatVersion) {
    result.problems.push_back(
        {.byte = IntroVersionOffset,
         .text = "format version " + std::to_string(version) + "; this program reads version 1"});
    return result;
  }
  const uint16_t tune_bytes = Read16(file, IntroTuneSizeOffset);
  // The size must match exactly, so extra bytes after the tune are refused just like missing ones.
  if (file.size() != size_t{IntroFixedBytes} + tune_bytes) {
    result.problems.push_back({.byte = IntroTuneSizeOffset,
                               .text = "the header gives a tune of " + std::to_string(tune_bytes) +
                                       " bytes, so the file should have " +
                                       std::to_string(IntroFixedBytes + tune_bytes) +
                                       " bytes, not " + std::to_string(file.size())});
    return result;
  }
  Intro intro;
  const uint8_t* title = file.data() + IntroTitleOffset;
  // A title that fills its field has no zero byte; the search then ends at the field's end and the
  // length is the full field.
  const size_t title_length = std::find(title, title + IntroTitleBytes, uint8_t{0}) - title;
  intro.title.assign(reinterpret_cast<const char*>(title), title_length);
  if (std::any_of(title + title_length, title + IntroTitleBytes,
                  [](uint8_t b) { return b != 0; })) {
    result.problems.push_back(
        {.byte = IntroTitleOffset + title_length, .text = "the title's unused bytes must be 0"});
  }
  // Each call continues where the one before it stopped, so this order must stay that of the
  // Append calls in EncodeIntro.
  size_t offset = IntroHeaderBytes;
  offset = Take(file, offset, intro.picture);
  offset = Take(file, offset, intro.palette);
  offset = Take(file, offset, intro.font);
  offset = Take(file, offset, intro.glyph_widths);
  offset = Take(file, offset, intro.page_texts);
  // Whatever is left is the tune; the size check above has already tied its length to the header.
  intro.tune.assign(file.begin() + static_cast<std::ptrdiff_t>(offset), file.end());
  for (problem::Problem& problem : CheckIntro(intro)) result.problems.push_back(std::move(problem));
  if (result.problems.empty()) result.intro = std::move(intro);
  return result;
}

// Gives the offset of the signature only if it occurs exactly once; none and several both give
// nullopt. Nothing after the signature is examined, so the block still has to go through
// DecodeIntro.
std::optional<size_t> FindIntroBlock(std::span<const uint8_t> image) {
  const auto signature = reinterpret_cast<const uint8_t*>(kIntroSignature);
  const auto first =
      std::search(image.begin(), image.end(), signature, signature + IntroSignatureBytes);
  if (first == image.end()) return std::nullopt;
  // Starting one byte after the first match finds a second signature wherever it begins.
  if (std::search(first + 1, image.end(), signature, signature + IntroSignatureBytes) !=
      image.end()) {
    return std::nullopt;
  }
  return static_cast<size_t>(first - image.begin());
}

}  // namespace formats::intro
