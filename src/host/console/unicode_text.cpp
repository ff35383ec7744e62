/*
 * Turns a file's raw bytes into normalised UTF-8 and describes single characters for messages.
 * ReadUtf8Text first rules out UTF-16 and UTF-32, then decodes, unifies line ends and composes
 * marks in one pass over a vector of code points, and encodes the text last. The lookups share the
 * sorted tables of the included .inc: Find gives an index into parallel arrays, with kUnicodeCount
 * for a character that is absent. NameCharacter and QuoteText build their wording on those
 * lookups.
 */
#include "host/console/unicode_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/console/utf8.h"

namespace host::console {

namespace {

#include "host/console/unicode_table.inc"

// The character's place in the table, or kUnicodeCount.
size_t Find(char32_t c) {
  const auto* end = kUnicodeCodes + kUnicodeCount;
  const auto* at = std::lower_bound(kUnicodeCodes, end, c);
  return at != end && *at == c ? static_cast<size_t>(at - kUnicodeCodes) : kUnicodeCount;
}

char32_t Composed(char32_t letter, char32_t mark) {
  // The pairs must be sorted by letter, then by mark. A pair that is not there gives 0, and a mark
  // of 0 looks up a replacement for the letter on its own.
  size_t low = 0, high = kCompositionCount;  // the first pair not below (letter, mark)
  while (low < high) {
    const size_t mid = (low + high) / 2;
    const char32_t l = kCompositionLetters[mid], m = kCompositionMarks[mid];
    if (l != letter ? l < letter : m < mark) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low != kCompositionCount && kCompositionLetters[low] == letter &&
                 kCompositionMarks[low] == mark
             ? kCompositionComposed[low]
             : 0;
}

bool IsCombiningMark(char32_t c) {
  return c >= 0x300 && c <= 0x36F;
}

// Shown as themselves in a message, they would not be seen or could steer the terminal.
bool Invisible(char32_t c) {
  return c < 0x21 || (c >= 0x7F && c <= 0xA0) || c == 0xAD || IsCombiningMark(c) ||
         (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
         (c >= 0x205F && c <= 0x206F) || c == 0x3000 || c == 0xFEFF;
}

std::string Code(char32_t c) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(c));
  return hex;
}

std::string CodeAndName(char32_t c) {
  const char* name = UnicodeName(c);
  return name ? Code(c) + " " + name : Code(c);
}

// UTF-16 without a byte-order mark: every other byte is 0 in the ASCII part of the text.
const char* Utf16ByZeros(std::string_view bytes) {
  // Rounded down to an even length, so that the counts below cover whole pairs.
  const size_t sample = std::min<size_t>(bytes.size() & ~size_t{1}, 4096);
  size_t zero_even = 0, zero_odd = 0;
  for (size_t i = 0; i < sample; ++i) {
    if (bytes[i] == 0) ++(i % 2 ? zero_odd : zero_even);
  }
  const size_t pairs = sample / 2;
  if (pairs == 0) return nullptr;
  // One half of the pairs must be zero in at least a quarter of them, the other in fewer than an
  // eighth. "a\0b\0" has 2 pairs, zero_odd 2 and zero_even 0: little-endian. A few stray NULs pass
  // here and are reported by ReadUtf8Text with their place.
  if (zero_odd * 4 >= pairs && zero_even * 8 < pairs) return "UTF-16 (little-endian)";
  if (zero_even * 4 >= pairs && zero_odd * 8 < pairs) return "UTF-16 (big-endian)";
  return nullptr;
}

const char* OtherEncoding(std::string_view bytes) {
  const auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
  using namespace std::string_view_literals;
  // Tested before UTF-16, whose little-endian mark FF FE is the start of this one. The sv suffix
  // keeps the NULs inside the literals.
  if (starts("\xFF\xFE\0\0"sv)) return "UTF-32 (little-endian, with a byte-order mark)";
  if (starts("\0\0\xFE\xFF"sv)) return "UTF-32 (big-endian, with a byte-order mark)";
  if (starts("\xFF\xFE"sv)) return "UTF-16 (little-endian, with a byte-order mark)";
  if (starts("\xFE\xFF"sv)) return "UTF-16 (big-endian, with a byte-order mark)";
  return Utf16ByZeros(bytes);
}

}  // namespace

std::optional<problem::Problem> ReadUtf8Text(std::string_view bytes, const std::string& name,
                                             std::string& text) {
  text.clear();
  if (const char* other = OtherEncoding(bytes)) {
    return problem::Problem{.file = name,
                            .text = std::string("is ") + other + "; save it as UTF-8"};
  }
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    bytes.remove_prefix(kByteOrderMark.size());
  }
  std::vector<char32_t> characters;
  characters.reserve(bytes.size());
  size_t line = 1, column = 1;
  for (size_t at = 0; at < bytes.size();) {
    const size_t start = at;
    char32_t c = 0;
    // NextUtf8 moves `at` even when it fails, so the message takes the byte at `start`.
    if (!NextUtf8(bytes, at, c)) {
      char byte[8];
      std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(bytes[start]));
      return problem::Problem{
          .file = name,
          .line = line,
          .column = column,
          .text = std::string("byte ") + byte +
                  " is not UTF-8 (the file is in another encoding, such as Windows-1252); save "
                  "it as UTF-8"};
    }
    if (c == 0) {
      return problem::Problem{
          .file = name,
          .line = line,
          .column = column,
          .text = "a NUL byte (U+0000), which no text holds; save the file as UTF-8 text"};
    }
    if (c == '\r') {
      if (at < bytes.size() && bytes[at] == '\n') continue;  // CR LF: the LF ends the line
      c = '\n';                                              // a CR alone ends one too
    }
    // Columns count characters as the file has them, before composing: an e followed by U+0301
    // takes two.
    if (c == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
    if (const char32_t same = Composed(c, 0)) c = same;
    // The last character may itself be composed already, so a letter can take several marks in
    // turn. A mark without a pair is kept as a character of its own.
    if (IsCombiningMark(c) && !characters.empty()) {
      if (const char32_t composed = Composed(characters.back(), c)) {
        characters.back() = composed;
        continue;
      }
    }
    characters.push_back(c);
  }
  // Filled only here, so `text` stays empty when a problem is returned.
  for (const char32_t c : characters) AppendUtf8(text, c);
  return std::nullopt;
}

char32_t CapitalOf(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 0x20;
  const size_t at = Find(c);
  // The offsets are signed, hence the sum in int32_t; an offset of 0 means no capital.
  return at != kUnicodeCount && kUnicodeCapitalOffsets[at] != 0
             ? static_cast<char32_t>(static_cast<int32_t>(c) + kUnicodeCapitalOffsets[at])
             : 0;
}

char32_t WithoutMarks(char32_t c) {
  const size_t at = Find(c);
  return at != kUnicodeCount ? kUnicodeBareLetters[at] : 0;
}

const char* UnicodeName(char32_t c) {
  if (c == ' ') return "SPACE";
  const size_t at = Find(c);
  if (at == kUnicodeCount) return nullptr;
  const char* name = kUnicodeNames;
  // The names lie end to end in table order, each closed by a NUL, so reaching one means walking
  // over all those before it.
  for (size_t i = 0; i < at; ++i) name += std::strlen(name) + 1;
  return name;
}

std::string NameCharacter(char32_t c) {
  if (c > 0x20 && c < 0x7F) return "'" + Utf8(c) + "'";
  if (Invisible(c)) return CodeAndName(c);
  return "'" + Utf8(c) + "' (" + CodeAndName(c) + ")";
}

std::string QuoteText(std::string_view text) {
  std::string quoted = "'";
  std::vector<char32_t> named;
  for (size_t at = 0; at < text.size();) {
    const size_t start = at;
    char32_t c = 0;
    const bool valid = NextUtf8(text, at, c);
    if (!valid || c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      // Escapes the character's bytes, not its code: U+0085 becomes \xC2\x85.
      for (size_t i = start; i < at; ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(text[i]));
        quoted += hex;
      }
      continue;
    }
    AppendUtf8(quoted, c);
    // Each character is named once, in order of first appearance, however often it occurs.
    if (c >= 0x7F && std::find(named.begin(), named.end(), c) == named.end()) named.push_back(c);
  }
  quoted += "'";
  for (size_t i = 0; i < named.size(); ++i) {
    quoted += (i == 0 ? " (with " : ", ") + CodeAndName(named[i]);
  }
  return named.empty() ? quoted : quoted + ")";
}

}  // namespace host::console
