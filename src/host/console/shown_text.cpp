#include "host/console/shown_text.h"

#include <cstdio>

#include "host/console/utf8.h"

namespace host::console {

namespace {

bool IsDirectionControl(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

// The fewest bytes that can encode `c`: a longer form is not valid UTF-8 (and "\xC0\x9B" would
// otherwise pass for ESC on a lenient terminal).
size_t ShortestLength(char32_t c) {
  return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

}  // namespace

std::string Shown(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char escape[16];
  for (size_t at = 0; at < text.size();) {
    const size_t start = at;
    char32_t c = 0;
    const bool valid = NextUtf8(text, at, c) && at - start == ShortestLength(c);
    if (!valid) {
      at = start + 1;
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[start]));
      out += escape;
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(c));
      out += escape;
    } else if ((c >= 0x80 && c <= 0x9F) || IsDirectionControl(c)) {
      std::snprintf(escape, sizeof escape, "\\u{%04X}", static_cast<unsigned>(c));
      out += escape;
    } else {
      out.append(text.substr(start, at - start));
    }
  }
  return out;
}

}  // namespace host::console
