/*
 * Text helpers for the asset readers: loading a whole file, cutting it into lines, and moving
 * between UTF-8 and code points. SplitLines returns views into the text it is given, so the string
 * from ReadTextFile must outlive them. NextCharacter walks such a text by a caller-held position,
 * Utf8 does the reverse for one code point, and At builds the place prefix of a message.
 */
#include "text_file.h"

#include <vector>

#include "asset_error.h"
#include "host/console/input_file.h"

namespace assetc {

// Plain reads rather than streams: the page's maker carries this code, and streams would bring
// the whole locale machinery into it (about 80 KB of WebAssembly).
std::string ReadTextFile(const std::string& path) {
  // The font sheet and the page texts are a few kilobytes each.
  constexpr size_t kMaxTextFileBytes = 1u << 20;
  std::vector<uint8_t> bytes;
  std::string error;
  // The reader reports failure by its return value; here that becomes an exception, so callers get
  // either the full text or an AssetError.
  if (!host::ReadInputFile(path, kMaxTextFileBytes, "an asset text", bytes, error))
    throw AssetError(error);
  return std::string(bytes.begin(), bytes.end());
}

// A final newline adds no empty line, but blank lines in between are kept so that line numbers
// stay right: "a\r\n\nb\n" gives "a", "" and "b". An empty text gives no lines.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // Without a final newline, end is text.size(), so start passes the size and the loop ends.
    start = end + 1;
  }
  return lines;
}

// Needs at < text.size(), as the first byte is read unchecked. On false, `at` has moved by one
// byte, so a caller's loop still goes forward, and c must not be used.
bool NextCharacter(std::string_view text, size_t& at, char32_t& c) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(at);
  // The leading bits give the sequence length; 0 marks a byte that cannot start a character, such
  // as a stray continuation byte.
  const int length = first < 0x80         ? 1
                     : (first >> 5) == 6  ? 2
                     : (first >> 4) == 14 ? 3
                     : (first >> 3) == 30 ? 4
                                          : 0;
  if (length == 0 || at + length > text.size()) {
    ++at;
    return false;
  }
  // The mask strips the length bits: 0x1F for two bytes, 0x0F for three, 0x07 for four. E2 82 AC
  // starts as 2, then becomes 0x82 and finally 0x20AC.
  c = length == 1 ? first : first & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) {
      // Skips only the first byte, so the byte that broke the sequence is tried next as a start of
      // its own.
      ++at;
      return false;
    }
    c = c << 6 | (byte(at + i) & 0x3F);
  }
  at += length;
  return true;
}

// The limits are the largest values that 7, 11 and 16 payload bits can hold, plus one. 0xE9 takes
// two bytes: 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string At(const std::string& name, size_t line_number) {
  return name + ":" + std::to_string(line_number) + ": ";
}

}  // namespace assetc
