// Text as people's editors write it, and characters as messages name them: a text file's bytes
// recognised as UTF-8 (a byte-order mark, CR LF or CR line ends, text written decomposed), or
// refused once with what the file is instead; the capitals of the Latin, Greek and Cyrillic
// letters; and every character outside printable ASCII named by its code and Unicode name, so that
// a no-break space or a Greek question mark in a message is not taken for what it looks like.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "problem/problem.h"

namespace host::console {

// The text of a file's `bytes` as UTF-8 without a byte-order mark, lines ended by "\n" and letters
// followed by combining marks composed (as NFC does for the scripts named above). Or the problem,
// in the file `name` (at its line and column where there is one): "what the bytes are; save it as
// UTF-8", for UTF-16 or UTF-32, bytes that are not UTF-8, or a NUL.
std::optional<problem::Problem> ReadUtf8Text(std::string_view bytes, const std::string& name,
                                             std::string& text);

// The capital of a small letter by the Unicode case mappings, as one character (the Greek final
// sigma is Σ; ΐ is Ϊ, as Greek capitals drop the tonos); 0 when there is none.
char32_t CapitalOf(char32_t c);

// The letter without its accents and other marks (é e, Ά Α, Ё Е); 0 when it has none, or when
// the mark makes a letter of its own (Й).
char32_t WithoutMarks(char32_t c);

// The Unicode name of a character of the table (the scripts above, the spaces and punctuation
// that look like ASCII); nullptr for another.
const char* UnicodeName(char32_t c);

// 'x' for printable ASCII; 'é' (U+00E9 LATIN SMALL LETTER E WITH ACUTE) for a visible character;
// U+00A0 NO-BREAK SPACE for one that is not (spaces, controls, marks, invisible characters).
std::string NameCharacter(char32_t c);

// `text` in quotes, followed by the code and name of each character outside printable ASCII in
// it: 'speed\u00A0' becomes "'speed ' (with U+00A0 NO-BREAK SPACE)". Bytes that are not UTF-8 are
// shown as \xNN.
std::string QuoteText(std::string_view text);

}  // namespace host::console
