/*
 * Reads the page texts line by line as a small state machine: a header closes the page before it
 * and opens the next, and a text line fills the next 40-code slot of the open page. Characters
 * become glyph codes through the table built from the font sheet. A page's line count can be
 * judged only when the page ends, so it is checked at each following header and once more after
 * the last line.
 */
#include "pages_reader.h"

#include "asset_error.h"
#include "text_file.h"

namespace assetc {
namespace {

constexpr char kTextMark = '|';

// Returns the page number of a "== page N ==" header, or -1 if the line is none.
int PageHeader(std::string_view line) {
  constexpr std::string_view kOpen = "== page ";
  constexpr std::string_view kClose = " ==";
  // At least 12 characters are needed, 8 + 3 + 1, so that the two parts cannot share a space as
  // they would in "== page ==".
  if (line.substr(0, kOpen.size()) != kOpen || line.size() < kOpen.size() + kClose.size() + 1 ||
      line.substr(line.size() - kClose.size()) != kClose) {
    return -1;
  }
  const std::string_view number =
      line.substr(kOpen.size(), line.size() - kOpen.size() - kClose.size());
  // A header with a bad number gives 0, not -1, so the caller reports a wrong page number instead
  // of an unknown line; 0 never equals the page it expects.
  if (number.size() != 1 || number[0] < '0' || number[0] > '9') return 0;
  return number[0] - '0';
}

// Page 0 means that no header has been seen yet, so there is nothing to count.
void CheckLineCount(const std::string& name, int page, int lines) {
  if (page > 0 && lines != kLinesPerPage) {
    throw AssetError(name + ": page " + std::to_string(page) + " has " + std::to_string(lines) +
                     " lines; a page has exactly 16 (write an empty line as a lone '|')");
  }
}

}  // namespace

PageTextBytes ParsePages(std::string_view text, const std::string& name,
                         const CharacterCodes& codes) {
  PageTextBytes pages{};
  int page = 0;        // the page being read, 1..3; 0 before the first header
  int line_count = 0;  // text lines of that page so far
  const std::vector<std::string_view> lines = SplitLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    const size_t line_number = i + 1;
    if (line.empty() || line.front() == '#') continue;
    if (line.front() != kTextMark) {
      const int number = PageHeader(line);
      if (number < 0) {
        throw AssetError(At(name, line_number) +
                         "expected '== page N ==' or a text line starting with '|'");
      }
      CheckLineCount(name, page, line_count);
      // Tested before the number, since after page 3 the next expected page would be 4.
      if (page == kPageCount) {
        throw AssetError(At(name, line_number) + "a fourth page; there must be exactly 3 pages");
      }
      if (number != page + 1) {
        throw AssetError(At(name, line_number) + "expected page " + std::to_string(page + 1) +
                         "; there are exactly 3 pages, numbered in order");
      }
      page = number;
      line_count = 0;
      continue;
    }
    if (page == 0) {
      throw AssetError(At(name, line_number) + "text line before the first '== page 1 =='");
    }
    ++line_count;
    // Skipping also keeps the write below inside the page: a 17th line would land in the next
    // page's slots, or past the array on page 3.
    if (line_count > kLinesPerPage) continue;  // reported with the count once the page ends
    line.remove_prefix(1);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    if (line.size() > kCodesPerLine) {
      throw AssetError(At(name, line_number) + "line is " + std::to_string(line.size()) +
                       " glyphs long; a line holds at most 40");
    }
    uint8_t* out =
        &pages[(page - 1) * kLinesPerPage * kCodesPerLine + (line_count - 1) * kCodesPerLine];
    for (size_t c = 0; c < line.size(); ++c) {
      const uint8_t code = codes[static_cast<unsigned char>(line[c])];
      if (code == 0) {
        throw AssetError(At(name, line_number) + "character '" + std::string(1, line[c]) +
                         "' in column " + std::to_string(c + 1) + " has no glyph in the font");
      }
      out[c] = code;
    }
  }
  // The last page has no header after it to trigger this check. With no header at all, the page
  // count below reports the error.
  CheckLineCount(name, page, line_count);
  if (page != kPageCount) {
    throw AssetError(name + ": has " + std::to_string(page) + " pages; there must be exactly 3");
  }
  return pages;
}

PageTextBytes ReadPages(const std::string& path, const CharacterCodes& codes) {
  return ParsePages(ReadTextFile(path), path, codes);
}

}  // namespace assetc
