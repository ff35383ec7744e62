/*
 * Turns a Gd3Tag into the bytes of a GD3 tag and back. Both directions rest on the same fixed
 * order of eleven strings, four names in two languages and then three single ones, so a change to
 * the order in one must be made in the other. Text is UTF-8 in the struct and UTF-16LE in the
 * bytes, and what cannot be converted becomes U+FFFD instead of failing the tag.
 */
#include "formats/chiplog/gd3.h"

#include <algorithm>

#include "host/console/utf8.h"

namespace formats::chiplog {

namespace {

constexpr uint8_t kMagic[4] = {'G', 'd', '3', ' '};
constexpr uint32_t kVersion100 = 0x100;
constexpr int kStrings = 11;
constexpr char32_t kReplacement = 0xFFFD;

void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutUnit(std::vector<uint8_t>& out, uint32_t unit) {
  out.push_back(static_cast<uint8_t>(unit));
  out.push_back(static_cast<uint8_t>(unit >> 8));
}

// UTF-8 in, UTF-16LE out with its 0 terminator; a broken sequence becomes U+FFFD.
void PutUtf16(std::vector<uint8_t>& out, const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    char32_t c;
    // The loop has no step of its own: `i` moves only through NextUtf8.
    if (!host::console::NextUtf8(text, i, c)) c = kReplacement;
    if (c >= 0x10000) {
      // Above U+FFFF a character takes two units: U+1F600 less 0x10000 is 0xF600, which gives
      // 0xD83D and 0xDE00.
      PutUnit(out, 0xD800 + ((c - 0x10000) >> 10));
      PutUnit(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      PutUnit(out, c);
    }
  }
  PutUnit(out, 0);
}

}  // namespace

std::vector<uint8_t> EncodeGd3(const Gd3Tag& tag) {
  const std::string* english[] = {&tag.title, &tag.game, &tag.system, &tag.author};
  // The strings are built first because their length in bytes is stored ahead of them.
  std::vector<uint8_t> strings;
  for (const std::string* name : english) {
    PutUtf16(strings, *name);
    PutUtf16(strings, "");  // the Japanese form
  }
  PutUtf16(strings, tag.date);
  PutUtf16(strings, tag.creator);
  PutUtf16(strings, tag.notes);
  std::vector<uint8_t> out(kMagic, kMagic + 4);
  PutLe32(out, kVersion100);
  PutLe32(out, static_cast<uint32_t>(strings.size()));
  out.insert(out.end(), strings.begin(), strings.end());
  return out;
}

std::optional<Gd3Tag> DecodeGd3(std::span<const uint8_t> bytes) {
  if (bytes.size() < 12 || !std::equal(kMagic, kMagic + 4, bytes.begin())) return std::nullopt;
  const uint32_t length =
      bytes[8] | bytes[9] << 8 | bytes[10] << 16 | static_cast<uint32_t>(bytes[11]) << 24;
  // The size is at least 12 here, so the subtraction cannot wrap. Bytes after the tag's stated
  // length are ignored.
  if (length > bytes.size() - 12) return std::nullopt;
  const std::span<const uint8_t> data = bytes.subspan(12, length);
  std::string fields[kStrings];
  size_t at = 0;
  for (std::string& field : fields) {
    for (;;) {
      // Each of the eleven strings needs its terminator inside the data, or the whole tag is
      // refused.
      if (at + 2 > data.size()) return std::nullopt;
      char32_t c = data[at] | data[at + 1] << 8;
      at += 2;
      if (c == 0) break;
      // A high half joins only with a low half right after it. Otherwise the second unit is not
      // consumed and is read again as a character of its own.
      if (c >= 0xD800 && c <= 0xDBFF && at + 2 <= data.size()) {
        const char32_t low = data[at] | data[at + 1] << 8;
        if (low >= 0xDC00 && low <= 0xDFFF) {
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
          at += 2;
        }
      }
      // A joined pair is 0x10000 or more by now, so only a half left alone is replaced.
      if (c >= 0xD800 && c <= 0xDFFF) c = kReplacement;
      host::console::AppendUtf8(field, c);
    }
  }
  Gd3Tag tag;
  tag.title = fields[0];
  tag.game = fields[2];
  tag.system = fields[4];
  tag.author = fields[6];
  tag.date = fields[8];
  tag.creator = fields[9];
  tag.notes = fields[10];
  return tag;
}

}  // namespace formats::chiplog
