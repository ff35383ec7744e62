/*
 * Puts an encoded intro into a ready-made DOS .COM image or HTML page held in memory. Both
 * functions first check that the base has the shape they rely on, returning a problem if not, and
 * fill the output only after that. The .COM takes the encoded bytes as they are, over the block at
 * its end. The page takes the same bytes as base64 between two markers, along with the title
 * escaped for HTML.
 */
#include "formats/intro/program_images.h"

#include <algorithm>
#include <cstring>

namespace formats::intro {

namespace {

// The .COM starts with a short jump over a record: "RETRACE-ROOM" and the 16-bit address where
// the room after the image ends (the uninitialised data begins there).
constexpr uint8_t kJumpOverRecord[2] = {0xEB, 0x0E};
constexpr char kRoomTag[] = "RETRACE-ROOM";
// Leaves out the literal's closing 0 byte, since the address follows the tag directly.
constexpr size_t kRoomTagBytes = 12;
// The 2 jump bytes and 12 tag bytes put the address at offset 14. The jump's distance of 14 counts
// from offset 2 and lands at 16, just past the address.
constexpr size_t kRoomEndOffset = 2 + kRoomTagBytes;
// DOS loads a .COM at 0x100 in its segment, so an address is the file offset plus 256.
constexpr size_t kComLoadAddress = 0x100;

}  // namespace

// Goes byte by byte; UTF-8 letters pass unchanged because no byte of a multi-byte character equals
// an ASCII one.
std::string PageTitleText(const std::string& title) {
  std::string out;
  for (const char c : title.empty() ? std::string("Retrace") : title) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Three bytes form a 24-bit number that is written as four 6-bit digits. At the end, absent bytes
// count as 0 and their digits become '='. The two bytes 0x4D 0x61 give 0x4D6100, digits 19, 22 and
// 4, so the result is "TWE=".
std::string Base64(std::span<const uint8_t> bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const uint32_t n = uint32_t{bytes[i]} << 16 |
                       (i + 1 < bytes.size() ? uint32_t{bytes[i + 1]} << 8 : 0) |
                       (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += digits[n >> 18 & 63];
    out += digits[n >> 12 & 63];
    out += i + 1 < bytes.size() ? digits[n >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? digits[n & 63] : '=';
  }
  return out;
}

std::optional<problem::Problem> ComWithIntro(std::span<const uint8_t> base,
                                             const intro::Intro& intro, std::vector<uint8_t>& out) {
  const auto block = intro::FindIntroBlock(base);
  // The size test comes first so that the reads after it stay inside the base. The last test
  // requires the image to end exactly with the fixed intro part and the built-in tune.
  if (base.size() < kRoomEndOffset + 2 ||
      !std::equal(kJumpOverRecord, kJumpOverRecord + 2, base.begin()) ||
      std::memcmp(base.data() + 2, kRoomTag, kRoomTagBytes) != 0 || !block ||
      base.size() != *block + IntroFixedBytes + BuiltinTuneBytes) {
    return problem::Problem{.text =
                                "the DOS program it is made from is not this build's RETRACE.COM"};
  }
  // The address is stored low byte first.
  const size_t room_end = size_t{base[kRoomEndOffset]} | size_t{base[kRoomEndOffset + 1]} << 8;
  const size_t tune_at = *block + IntroFixedBytes;  // file offset
  // The room may not end before the file does; this also keeps the unsigned subtraction below from
  // wrapping.
  if (room_end < kComLoadAddress + base.size()) {
    return problem::Problem{.text =
                                "the DOS program it is made from is not this build's RETRACE.COM"};
  }
  // If the tune starts at file offset 0x8000 and the room ends at address 0x9900, 0x1800 bytes are
  // free.
  const size_t room = room_end - kComLoadAddress - tune_at;
  if (intro.tune.size() > room) {
    return problem::Problem{
        .text = "the tune has " + std::to_string(intro.tune.size()) +
                " bytes, but the DOS program has room for " + std::to_string(room) +
                " (a .COM's code, data, intro and stack share one 64 KB segment); make the tune "
                "smaller, or write an .html or .intro"};
  }
  const std::vector<uint8_t> bytes = intro::EncodeIntro(intro);
  // `out` must not be the storage behind `base`, which is still being read while `out` is filled.
  out.assign(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(*block));
  out.insert(out.end(), bytes.begin(), bytes.end());
  // The built-in tune's room stays in the file, zeros after a shorter tune.
  out.resize(std::max(out.size(), base.size()), 0);
  return std::nullopt;
}

std::optional<problem::Problem> PageWithIntro(std::span<const uint8_t> base,
                                              const intro::Intro& intro, bool is_builtin,
                                              std::vector<uint8_t>& out) {
  const std::string_view page(reinterpret_cast<const char*>(base.data()), base.size());
  const std::string_view open = kPageIntroOpen, close = kPageIntroClose;
  const size_t at = page.find(open);
  // The opening marker must occur exactly once, with the closing one right behind it, so a page
  // already filled with an intro is refused.
  if (at == std::string_view::npos || page.find(open, at + 1) != std::string_view::npos ||
      page.substr(at + open.size(), close.size()) != close) {
    return problem::Problem{
        .text = "the page it is made from has no empty place for an intro (not this build's page)"};
  }
  const size_t insert_at = at + open.size();
  out.assign(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(insert_at));
  if (!is_builtin) {
    // The intro's title in the page's own <title>, for bookmarks and link previews.
    const std::string_view title_open = "<title>", title_close = "</title>";
    const size_t title_at = page.find(title_open);
    const size_t title_end = page.find(title_close, title_at);
    // A tag that is not found gives npos, the largest size_t, and fails this test, leaving the
    // title alone. Both tags must lie before the marker because `out` holds only that part of the
    // page, where its offsets still equal those of the base.
    if (title_at < insert_at && title_end < insert_at) {
      const std::string title = PageTitleText(intro.title);
      const size_t text_at = title_at + title_open.size();
      out.erase(out.begin() + static_cast<std::ptrdiff_t>(text_at),
                out.begin() + static_cast<std::ptrdiff_t>(title_end));
      out.insert(out.begin() + static_cast<std::ptrdiff_t>(text_at), title.begin(), title.end());
    }
    // The base64 alphabet has no '<', so the data cannot end the script element early.
    const std::string text = Base64(intro::EncodeIntro(intro));
    out.insert(out.end(), text.begin(), text.end());
  }
  // The rest is taken by its offset in the base, so a title of another length does not disturb it.
  out.insert(out.end(), base.begin() + static_cast<std::ptrdiff_t>(insert_at), base.end());
  return std::nullopt;
}

}  // namespace formats::intro
