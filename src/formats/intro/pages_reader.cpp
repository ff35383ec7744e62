#include "formats/intro/pages_reader.h"

#include <algorithm>

#include "formats/intro/text_file.h"
#include "host/console/unicode_text.h"
#include "host/console/utf8.h"

namespace formats::intro {
namespace {

constexpr char kTextMark = '|';

// Returns the page number of a "== page N ==" header, or -1 if the line is none.
int PageHeader(std::string_view line) {
  constexpr std::string_view kOpen = "== page ";
  constexpr std::string_view kClose = " ==";
  if (line.substr(0, kOpen.size()) != kOpen || line.size() < kOpen.size() + kClose.size() + 1 ||
      line.substr(line.size() - kClose.size()) != kClose) {
    return -1;
  }
  const std::string_view number =
      line.substr(kOpen.size(), line.size() - kOpen.size() - kClose.size());
  if (number.size() != 1 || number[0] < '0' || number[0] > '9') return 0;
  return number[0] - '0';
}

void CheckLineCount(const std::string& name, int page, int lines, problem::Problems& errors) {
  if (page > 0 && lines != kLinesPerPage) {
    errors.push_back({.file = name,
                      .text = "page " + std::to_string(page) + " has " + std::to_string(lines) +
                              (lines == 1 ? " line" : " lines") +
                              "; a page has exactly 16 (write an empty line as a lone '|')"});
  }
}

// The glyph for a character: its own; where the font has none, its capital (by the Unicode case
// mappings: ς Σ, ά Ά), and where the font has only the bare capital, that (é E, ά Α, ΐ Ϊ Ι).
uint8_t CodeFor(const CharacterCodes& codes, char32_t c) {
  const char32_t capital = host::console::CapitalOf(c);
  const char32_t candidates[] = {c, capital, host::console::WithoutMarks(capital ? capital : c),
                                 host::console::WithoutMarks(c)};
  for (const char32_t candidate : candidates) {
    if (candidate != 0 && codes[candidate] != 0) return codes[candidate];
  }
  return 0;
}

// "A..Z 1..9 space ! ," style list of the characters the font has.
std::string Available(const CharacterCodes& codes) {
  std::string list;
  for (const auto& [c, code] : codes.All()) {
    if (code != 0 && c != ' ') list += host::console::Utf8(c);
  }
  return list + " and space";
}

}  // namespace

problem::Problems ParsePages(std::string_view text, const std::string& name,
                             const CharacterCodes& codes, PageTextBytes& pages,
                             std::vector<std::string>* notes) {
  std::vector<char32_t> bare_shown;  // letters shown without their marks, each once
  pages = {};
  problem::Problems errors;  // independent problems, all told at once
  bool stopped = false;      // the page structure broke: the rest of the file is not read
  int page = 0;              // the page being read, 1..3; 0 before the first header
  int line_count = 0;        // text lines of that page so far
  std::string utf8;
  if (auto problem = host::console::ReadUtf8Text(text, name, utf8)) return {std::move(*problem)};
  const std::vector<std::string_view> lines = SplitLines(utf8);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    const size_t line_number = i + 1;
    if (line.empty() || line.front() == '#') continue;
    if (line.front() != kTextMark) {
      const int number = PageHeader(line);
      if (number < 0) {
        errors.push_back(
            AtLine(name, line_number, "expected '== page N ==' or a text line starting with '|'"));
        continue;
      }
      CheckLineCount(name, page, line_count, errors);
      if (page == kPageCount) {
        errors.push_back(AtLine(name, line_number, "a fourth page; there must be exactly 3 pages"));
        stopped = true;
        break;
      }
      if (number != page + 1) {
        errors.push_back(AtLine(name, line_number,
                                "expected page " + std::to_string(page + 1) +
                                    "; there are exactly 3 pages, numbered in order"));
        stopped = true;
        break;
      }
      page = number;
      line_count = 0;
      continue;
    }
    if (page == 0) {
      errors.push_back(AtLine(name, line_number, "text line before the first '== page 1 =='"));
      stopped = true;
      break;
    }
    ++line_count;
    if (line_count > kLinesPerPage) continue;  // reported with the count once the page ends
    line.remove_prefix(1);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    std::vector<char32_t> characters;  // the text is UTF-8 (checked above)
    for (size_t at = 0; at < line.size();) {
      char32_t c = 0;
      host::console::NextUtf8(line, at, c);
      characters.push_back(c);
    }
    if (characters.size() > kCodesPerLine) {
      errors.push_back(AtLine(name, line_number,
                              "line is " + std::to_string(characters.size()) +
                                  " glyphs long; a line holds at most 40"));
      continue;
    }
    uint8_t* out =
        &pages[(page - 1) * kLinesPerPage * kCodesPerLine + (line_count - 1) * kCodesPerLine];
    for (size_t c = 0; c < characters.size(); ++c) {
      const uint8_t code = CodeFor(codes, characters[c]);
      if (code == 0) {
        errors.push_back({.file = name,
                          .line = line_number,
                          .column = c + 2,
                          .text = "character " + host::console::NameCharacter(characters[c]) +
                                  " has no glyph in the font; it has " + Available(codes)});
        continue;
      }
      out[c] = code;
      const char32_t capital = host::console::CapitalOf(characters[c]);
      const char32_t shown = capital != 0 && codes[capital] == code ? capital : characters[c];
      if (codes[shown] != code &&
          std::find(bare_shown.begin(), bare_shown.end(), characters[c]) == bare_shown.end()) {
        bare_shown.push_back(characters[c]);
      }
    }
  }
  if (!stopped) CheckLineCount(name, page, line_count, errors);
  if (!stopped && page != kPageCount) {
    errors.push_back({.file = name,
                      .text = "has " + std::to_string(page) + (page == 1 ? " page" : " pages") +
                              "; there must be exactly 3"});
  }
  if (notes && !bare_shown.empty()) {
    std::string list;
    for (const char32_t c : bare_shown) {
      char32_t bare = 0;
      for (const char32_t candidate :
           {host::console::WithoutMarks(host::console::CapitalOf(c) ? host::console::CapitalOf(c)
                                                                    : c),
            host::console::WithoutMarks(c)}) {
        if (bare == 0 && candidate != 0 && codes[candidate] != 0) bare = candidate;
      }
      list +=
          (list.empty() ? "" : ", ") + host::console::Utf8(c) + " as " + host::console::Utf8(bare);
    }
    notes->push_back(name +
                     ": shown without their marks, as the font has only the bare letters: " + list);
  }
  return errors;
}

problem::Problems ReadPages(const std::string& path, const CharacterCodes& codes,
                            PageTextBytes& pages) {
  std::string text;
  if (auto problem = ReadTextFile(path, text)) return {std::move(*problem)};
  return ParsePages(text, path, codes, pages);
}

}  // namespace formats::intro
