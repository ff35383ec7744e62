// The page texts: three pages of sixteen lines in ordinary characters, turned into glyph codes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formats/intro/asset_layout.h"
#include "formats/intro/font_reader.h"
#include "problem/problem.h"

namespace formats::intro {

// A page starts with a header line "== page N ==" (N = 1, 2, 3 in order); each of its 16 lines
// is written as '|' followed by the text. Empty lines and lines starting with '#' outside the text
// are ignored. Trailing spaces of a text line are dropped (they would shift the centred line).
// Returns every problem found, each naming the file, the line (and column) and the rule; none
// when `pages` holds the pages. A letter shown without its marks (the font has only the bare
// capital) is told once in `notes`, when given.
problem::Problems ParsePages(std::string_view text, const std::string& name,
                             const CharacterCodes& codes, PageTextBytes& pages,
                             std::vector<std::string>* notes = nullptr);
problem::Problems ReadPages(const std::string& path, const CharacterCodes& codes,
                            PageTextBytes& pages);

}  // namespace formats::intro
