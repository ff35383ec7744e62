// Every text input of an intro (pages, font, tune notation, settings) as editors write it: the
// same encoding cases run through each reader (a byte-order mark, CR LF and CR line ends read as
// the plain file; UTF-16, UTF-32, a NUL and Windows-1252 bytes refused in one line that says to
// save as UTF-8), then pages in Greek, Cyrillic and Latin with diacritics against fonts of
// capitals, and look-alike characters named by their codes.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/intro/font_reader.h"
#include "formats/intro/pages_reader.h"
#include "formats/intro/settings_file.h"
#include "formats/intro/text_file.h"
#include "formats/radtext/modtext.h"
#include "host/console/utf8.h"

namespace {

// What a reader made of a text (as bytes to compare), or its errors as the programs print them.
struct Outcome {
  // The file's bytes, page codes or settings text that the reader produced; empty when the text
  // was refused, so it is compared only after `errors` is known to be empty.
  std::string made;
  std::vector<std::string> errors;
};

// One line per problem, in the order the reader reported them; the settings test relies on that
// order when it expects three errors at once.
std::vector<std::string> Lines(const problem::Problems& problems) {
  std::vector<std::string> lines;
  for (const problem::Problem& p : problems) lines.push_back(problem::Describe(p));
  return lines;
}

// The readers of one file each, their refusal thrown as the line the programs print, so that a
// case reads as the reading it checks.
struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};
std::string ReadTextFile(const std::string& path) {
  std::string text;
  // The call is qualified because this wrapper has the same name. The reader hands back an
  // optional problem, and the wrapper turns that into a throw so callers can use the text
  // directly.
  if (auto problem = formats::intro::ReadTextFile(path, text))
    throw Refused(problem::Describe(*problem));
  return text;
}
formats::intro::FontSheet ParseFontSheet(std::string_view text, const std::string& name,
                                         formats::intro::FontRules rules) {
  formats::intro::FontSheet sheet;
  if (auto problem = formats::intro::ParseFontSheet(text, name, sheet, rules))
    throw Refused(problem::Describe(*problem));
  return sheet;
}
// Unlike the two wrappers above, the reader here returns a list, and all its problems are joined
// into a single Refused. A caller that needs one problem must therefore look inside the text, not
// count exceptions. `notes` may be left null when the remarks on accepted text do not matter.
formats::intro::PageTextBytes ParsePages(std::string_view text, const std::string& name,
                                         const formats::intro::CharacterCodes& codes,
                                         std::vector<std::string>* notes = nullptr) {
  formats::intro::PageTextBytes pages{};
  const problem::Problems problems = formats::intro::ParsePages(text, name, codes, pages, notes);
  if (!problems.empty()) throw Refused(problem::DescribeAll(problems));
  return pages;
}

// Runs a reading that returns its bytes as a string and turns a Refused into an Outcome with one
// error. Other exceptions pass through and fail the test, so a crash in a reader is not mistaken
// for a refusal.
template <typename F>
Outcome Catching(F read) {
  try {
    return {read(), {}};
  } catch (const Refused& e) {
    return {"", {e.what()}};
  }
}

// The length is passed explicitly because page codes and font data contain zero bytes, which would
// end a string built from the pointer alone.
std::string Bytes(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// Pages can be read only against a font's character codes, so the pages kind borrows those of the
// assets' font. They are parsed on the first call and kept for the whole run, which keeps the
// returned reference valid.
const formats::intro::CharacterCodes& BuiltinCodes() {
  static const formats::intro::CharacterCodes codes =
      ParseFontSheet(ReadTextFile(ASSETS_DIR "/font.txt"), "font.txt",
                     formats::intro::FontRules::kBuiltinFont)
          .codes;
  return codes;
}

// One sort of text file. `name` is also what the reader is told the file is called, so the
// encoding test can look for it in front of each error.
struct InputKind {
  const char* name;
  std::string valid;  // ASCII, lines ended by "\n"
  std::function<Outcome(std::string_view)> read;
};

// Builds the four kinds, each with a valid sample and a reader that ends in comparable bytes. The
// samples from the assets are read here, so a file that cannot be read throws Refused out of the
// test that called this.
std::vector<InputKind> Kinds() {
  return {
      {"pages.txt", ReadTextFile(ASSETS_DIR "/pages.txt"),
       [](std::string_view text) {
         return Catching([&] {
           // The name given here must stay equal to the kind's `name`, since the encoding test
           // searches errors for that name followed by the expected text.
           const auto pages = ParsePages(text, "pages.txt", BuiltinCodes());
           return Bytes(pages.data(), pages.size());
         });
       }},
      {"font.txt", ReadTextFile(ASSETS_DIR "/font.txt"),
       [](std::string_view text) {
         return Catching([&] {
           const auto sheet = ParseFontSheet(text, "font.txt", formats::intro::FontRules::kAnyFont);
           // Glyph pixels and widths are joined so that a change in either one shows in a single
           // comparison.
           return Bytes(sheet.font.data(), sheet.font.size()) +
                  Bytes(sheet.widths.data(), sheet.widths.size());
         });
       }},
      {"tune.radtext", ReadTextFile(ASSETS_DIR "/tune.radtext"),
       [](std::string_view text) {
         // A module has no bytes of its own to compare, so it is parsed and then encoded. Either
         // step can refuse: parsing gives a list of errors, encoding a single problem.
         formats::radtext::ParseResult parsed =
             formats::radtext::ParseModuleText(text, "tune.radtext");
         if (!parsed.module) return Outcome{"", Lines(parsed.errors)};
         formats::radtext::Encoded encoded;
         if (auto problem = formats::radtext::EncodeModule(*parsed.module, encoded))
           return Outcome{"", {problem::Describe(*problem)}};
         return Outcome{Bytes(encoded.bytes.data(), encoded.bytes.size()), {}};
       }},
      {"intro.toml", "# settings\ntitle = \"Own\"\ntext_face = [1, 2, 3]\npicture_fit = \"crop\"\n",
       [](std::string_view text) {
         Outcome out;
         problem::Problems problems;
         // Settings come back even when there are problems, so the problems decide the outcome and
         // `made` is filled only when there are none. Writing the settings out as text again makes
         // them comparable.
         const formats::intro::Settings s = formats::intro::ParseSettings(
             text, "intro.toml", formats::intro::Settings{}, problems);
         out.errors = Lines(problems);
         if (out.errors.empty()) out.made = formats::intro::SettingsText(s);
         return out;
       }},
  };
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // The search goes on after the inserted text, not inside it. With "\n" to "\r\n", "a\nb" is
  // matched at 1 and the search resumes at 3; resuming at 1 or 2 would find the same "\n" again
  // without end. `from` must not be empty.
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string Utf16(const std::string& ascii, bool little_endian) {
  std::string out;
  for (const char c : ascii) {
    // Widening by a zero byte is right for ASCII only: 'A' becomes 41 00 in little-endian and 00
    // 41 in big-endian. The braces make a string of these two characters; parentheses would mean a
    // count and a fill character.
    out += little_endian ? std::string{c, '\0'} : std::string{'\0', c};
  }
  return out;
}

// `line` put in as the file's second line (every kind takes '#' comments at the start of a line).
std::string WithSecondLine(const std::string& text, const std::string& line) {
  const size_t first = text.find('\n') + 1;
  return text.substr(0, first) + line + "\n" + text.substr(first);
}

// The text from its first line that is not a comment: a mark before that line's words.
std::string FromFirstWords(const std::string& text) {
  size_t at = 0;
  // Skips comment lines and empty lines. At the end of the text both comparisons fail and the loop
  // stops. A skipped line has to end in "\n": without one, find gives npos, adding 1 wraps to 0,
  // and the scan would start over.
  while (text.compare(at, 1, "#") == 0 || text.compare(at, 1, "\n") == 0) {
    at = text.find('\n', at) + 1;
  }
  return text.substr(at);
}

// Every kind is run against every encoding case, so a reader that does its own decoding
// differently from the others is caught here.
TEST(TextInputs, EachKindReadsEditorsUtf8AndRefusesOtherEncodingsInOneLine) {
  struct EncodingCase {
    const char* what;
    std::function<std::string(const std::string&)> write;
    std::string error;  // empty: read as the plain file; else the one line's part after NAME
  };
  // Each case rewrites a valid sample. Columns in the errors count from 1: in "# a\0b" the NUL is
  // the 4th character, and in "# caf\xE9" the bad byte is the 6th. Strings with a NUL are built
  // with an explicit length, or they would stop at it. The UTF-32 case puts only the four-byte
  // mark before unchanged ASCII, so the mark alone must decide. C0 A0 is a two-byte spelling of a
  // space (0x20), which UTF-8 forbids.
  const EncodingCase cases[] = {
      {"a byte-order mark", [](const std::string& t) { return "\xEF\xBB\xBF" + t; }, ""},
      {"a byte-order mark before the first words",
       [](const std::string& t) { return "\xEF\xBB\xBF" + FromFirstWords(t); }, ""},
      {"CR LF line ends", [](const std::string& t) { return Replaced(t, "\n", "\r\n"); }, ""},
      {"CR line ends", [](const std::string& t) { return Replaced(t, "\n", "\r"); }, ""},
      {"a mark and CR LF",
       [](const std::string& t) { return "\xEF\xBB\xBF" + Replaced(t, "\n", "\r\n"); }, ""},
      {"a comment in Greek and Cyrillic",
       [](const std::string& t) { return WithSecondLine(t, "# Μάθημα, урок"); }, ""},
      {"UTF-16 with its mark", [](const std::string& t) { return "\xFF\xFE" + Utf16(t, true); },
       ": is UTF-16 (little-endian, with a byte-order mark); save it as UTF-8"},
      {"UTF-16 without a mark", [](const std::string& t) { return Utf16(t, true); },
       ": is UTF-16 (little-endian); save it as UTF-8"},
      {"UTF-16 big-endian without a mark", [](const std::string& t) { return Utf16(t, false); },
       ": is UTF-16 (big-endian); save it as UTF-8"},
      {"UTF-32 with its mark",
       [](const std::string& t) { return std::string("\xFF\xFE\0\0", 4) + t; },
       ": is UTF-32 (little-endian, with a byte-order mark); save it as UTF-8"},
      {"a NUL", [](const std::string& t) { return WithSecondLine(t, std::string("# a\0b", 5)); },
       ":2:4: a NUL byte (U+0000)"},
      {"Windows-1252", [](const std::string& t) { return WithSecondLine(t, "# caf\xE9"); },
       ":2:6: byte 0xE9 is not UTF-8 (the file is in another encoding, such as Windows-1252); "
       "save it as UTF-8"},
      {"an over-long form", [](const std::string& t) { return WithSecondLine(t, "# \xC0\xA0"); },
       ":2:3: byte 0xC0 is not UTF-8"},
  };
  for (const InputKind& kind : Kinds()) {
    // The unchanged sample's result is the reference; harmless changes of encoding must give
    // exactly these bytes.
    const Outcome plain = kind.read(kind.valid);
    ASSERT_TRUE(plain.errors.empty()) << kind.name << ": " << plain.errors.front();
    for (const EncodingCase& c : cases) {
      const Outcome got = kind.read(c.write(kind.valid));
      if (c.error.empty()) {
        EXPECT_TRUE(got.errors.empty()) << kind.name << ", " << c.what << ": " << got.errors[0];
        EXPECT_EQ(got.made, plain.made) << kind.name << ", " << c.what;
        continue;
      }
      // Fatal on a mismatch, because the next lines read errors[0].
      ASSERT_EQ(got.errors.size(), 1u) << kind.name << ", " << c.what;
      const std::string& line = got.errors[0];
      // The count alone does not prove one line, since the pages reader's problems arrive joined
      // in one string.
      EXPECT_EQ(line.find('\n'), std::string::npos) << line;
      EXPECT_NE(line.find(std::string(kind.name) + c.error), std::string::npos)
          << kind.name << ", " << c.what << ": " << line;
    }
  }
}

// A font of 38 glyphs of a column's ink each, for the characters in `labels` (37 of them; code 36
// is the blank).
std::string FontOf(const std::vector<std::string>& labels) {
  std::string sheet;
  // `next` moves only for glyphs with a label: codes 1 to 35 take labels 0 to 34, code 36 is
  // skipped, and codes 37 and 38 take labels 35 and 36. Fewer than 37 labels make `at` throw;
  // extra ones would be ignored silently.
  for (int code = 1, next = 0; code <= 38; ++code) {
    const bool blank = code == 36;
    sheet += "glyph " + std::to_string(code) + " " + (blank ? "space" : labels.at(next++)) + "\n";
    for (int row = 0; row < 11; ++row) sheet += blank ? ".......\n" : "#......\n";
  }
  return sheet;
}

// Splits text into code points, one string each, by taking a lead byte and the continuation bytes
// (10xxxxxx) after it. "Aέ" gives a one-byte and a two-byte string. A combining mark becomes an
// entry of its own, and the input is taken to be valid UTF-8.
std::vector<std::string> Characters(const std::string& utf8) {
  std::vector<std::string> out;
  for (size_t at = 0; at < utf8.size();) {
    size_t length = 1;
    while (at + length < utf8.size() && (utf8[at + length] & 0xC0) == 0x80) ++length;
    out.push_back(utf8.substr(at, length));
    at += length;
  }
  return out;
}

std::string PagesWithFirstLine(const std::string& line) {
  std::string text;
  for (int page = 1; page <= 3; ++page) {
    text += "== page " + std::to_string(page) + " ==\n";
    for (int i = 0; i < 16; ++i) text += (page == 1 && i == 0 ? "|" + line : "|") + "\n";
  }
  return text;
}

TEST(TextInputs, PagesInGreekCyrillicAndLatinTakeTheCapitalsTheFontHas) {
  // Each alphabet must hold exactly 37 characters to fill FontOf. What is left out matters as
  // well: Greek has Ά but no Έ or Ώ, Cyrillic has no Ё and no '!', and Latin has É but no È, and
  // the cases below depend on these gaps.
  const std::string greek = "ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩΪΫΆ.,;!?'-123";
  const std::string cyrillic = "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯЇІЄҐ.";
  const std::string latin = "ABCDEFGHIJKLMNOPQRSTUVWXYZÉÇÑÜ.,!?'12";
  struct AlphabetCase {
    const std::string* font;
    std::string line;
    std::string shown;  // the characters of the font it is shown with
  };
  // `line` is what an editor wrote and `shown` what must appear, one cell per character. A letter
  // keeps its marks if the font has that capital; otherwise it falls back to a plainer one, as ΐ
  // does to Ϊ, losing the accent but keeping the dialytika.
  const AlphabetCase cases[] = {
      {&greek, "Μάθημα", "ΜΆΘΗΜΑ"},                // the font has Ά: used
      {&greek, "Καλημέρα σας;", "ΚΑΛΗΜΕΡΑ ΣΑΣ;"},  // έ: Ε, the font has no Έ; final ς: Σ
      {&greek, "ΐ ΰ ϊ ϋ", "Ϊ Ϋ Ϊ Ϋ"},              // dialytika kept where the font has it
      {&greek, "Ώρα, ώρα, ή ό ύ ί", "ΩΡΑ, ΩΡΑ, Η Ο Υ Ι"},
      {&greek, "τι\u037E", "ΤΙ;"},  // the Greek question mark is ';'
      {&greek, "α\u0301", "Ά"},     // written decomposed
      {&cyrillic, "Ёжик. Йод. Їжак. ґанок", "ЕЖИК. ЙОД. ЇЖАК. ҐАНОК"},
      {&cyrillic, "Щука. Объём.", "ЩУКА. ОБЪЕМ."},
      {&latin, "Café crème, naïve!", "CAFÉ CREME, NAIVE!"},
      {&latin, "Ñandú, Ça va? Über, ÿ", "ÑANDU, ÇA VA? ÜBER, Y"},
      {&latin, "Zażó, gęś, şarkı, Tiếng Việt", "ZAZO, GES, SARKI, TIENG VIET"},
  };
  for (const AlphabetCase& c : cases) {
    const formats::intro::FontSheet sheet = ParseFontSheet(FontOf(Characters(*c.font)), "font.txt",
                                                           formats::intro::FontRules::kAnyFont);
    const auto pages = ParsePages(PagesWithFirstLine(c.line), "pages.txt", sheet.codes);
    const std::vector<std::string> shown = Characters(c.shown);
    for (size_t i = 0; i < shown.size(); ++i) {
      char32_t code = 0;
      size_t at = 0;
      host::console::NextUtf8(shown[i], at, code);
      EXPECT_EQ(pages[i], sheet.codes[code]) << c.line << ": character " << i << " " << shown[i];
    }
    EXPECT_EQ(pages[shown.size()], 0) << c.line;
  }

  // Letters shown without their marks are told once; capitals and letters the font has are not.
  const formats::intro::FontSheet greek_sheet =
      ParseFontSheet(FontOf(Characters(greek)), "font.txt", formats::intro::FontRules::kAnyFont);
  std::vector<std::string> notes;
  // έ occurs twice but is listed once. ά is not listed because the font has Ά, nor is ς, which is
  // just the final form of Σ; ΐ becomes Ϊ, which still carries a mark, and is not listed either.
  ParsePages(PagesWithFirstLine("Καλημέρα, έρως, ά ς ΐ Ώ"), "pages.txt", greek_sheet.codes, &notes);
  EXPECT_EQ(notes, std::vector<std::string>{"pages.txt: shown without their marks, as the font has "
                                            "only the bare letters: έ as Ε, Ώ as Ω"});
  // The vector is used again, so it is emptied to make the check below see this call's notes only.
  notes.clear();
  ParsePages(PagesWithFirstLine("Άλφα ς"), "pages.txt", greek_sheet.codes, &notes);
  EXPECT_TRUE(notes.empty()) << notes.front();

  // Characters that look like others, named by their codes.
  struct NamedCase {
    const std::string* font;
    std::string line;
    std::string message;
  };
  // Look-alikes must not be swapped for the character they resemble: a Cyrillic А is refused by a
  // Latin font although it has A, and a curly apostrophe although it has a straight one. ø and ß
  // have no plain letter with a separate mark inside them, so they are not reduced as é would be.
  // A plain ASCII character is shown without a code.
  const NamedCase named[] = {
      {&latin, "A\u00A0B", "pages.txt:2:3: character U+00A0 NO-BREAK SPACE has no glyph"},
      {&latin, "\u0410B", "character 'А' (U+0410 CYRILLIC CAPITAL LETTER A) has no glyph"},
      {&cyrillic, "A", "character 'A' has no glyph"},
      {&latin, "IT\u2019S", "'’' (U+2019 RIGHT SINGLE QUOTATION MARK)"},
      {&latin, "A\u2212B", "'−' (U+2212 MINUS SIGN)"},
      {&latin, "A\u200BB", "U+200B ZERO WIDTH SPACE has no glyph"},
      {&latin, "Søren", "'ø' (U+00F8 LATIN SMALL LETTER O WITH STROKE)"},
      {&latin, "STRAßE", "'ß' (U+00DF LATIN SMALL LETTER SHARP S)"},
      {&latin, "A\u0007", "U+0007 has no glyph"},
      {&cyrillic, "Привет!", "character '!' has no glyph"},
  };
  for (const NamedCase& c : named) {
    const formats::intro::FontSheet sheet = ParseFontSheet(FontOf(Characters(*c.font)), "font.txt",
                                                           formats::intro::FontRules::kAnyFont);
    try {
      ParsePages(PagesWithFirstLine(c.line), "pages.txt", sheet.codes);
      // Reached only when the reader did not refuse the line, as the wrapper throws on problems.
      ADD_FAILURE() << c.line << ": accepted";
    } catch (const Refused& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(TextInputs, NotationTakesSharpsInNotesAndCommentsAfterASpace) {
  const std::string head =
      "speed 6\ninstrument 1\n  carrier ar=15\norder 0\npattern 0 # the first\n";
  // A '#' has two meanings: a sharp inside a note and the start of a comment after a space or tab.
  // In "01#x" it is neither, so the whole word is reported as a bad instrument. A no-break space
  // does not separate words, so it is named inside the word that holds it.
  const struct {
    std::string line;
    std::string error;  // empty: accepted
  } cases[] = {
      {"  00  0  C#4  01", ""},
      {"  00  0  C#4  01  # a comment after a space", ""},
      {"  00  0  F#4  01\t# after a tab", ""},
      {"# a whole line", ""},
      {"  00  0  C#4  01#x", "tune.radtext:6: instrument must be a number 0..31, not '01#x'"},
      {"  00  0  C\u00A0#4  01", "'C\u00A0#4' (with U+00A0 NO-BREAK SPACE)"},
      {"speed\u00A06", "unknown keyword 'speed\u00A06' (with U+00A0 NO-BREAK SPACE)"},
  };
  for (const auto& c : cases) {
    // A keyword goes first, a pattern line after the head.
    const bool keyword = c.line.rfind("speed", 0) == 0;
    const std::string text = keyword ? c.line + "\n" + head : head + c.line + "\n";
    const std::vector<std::string> errors =
        Lines(formats::radtext::ParseModuleText(text, "tune.radtext").errors);
    if (c.error.empty()) {
      EXPECT_TRUE(errors.empty()) << c.line << ": " << errors.front();
      continue;
    }
    ASSERT_FALSE(errors.empty()) << c.line;
    EXPECT_NE(errors.front().find(c.error), std::string::npos) << errors.front();
  }
  // Acceptance alone would not show that the '#' was read as a sharp, so the parsed note is
  // checked too: C# is note 1, in octave 4.
  const formats::radtext::ParseResult sharp =
      formats::radtext::ParseModuleText(head + "  00 0 C#4 01\n", "t");
  ASSERT_TRUE(sharp.module);
  EXPECT_EQ(sharp.module->patterns.at(0).lines.at(0).channels.at(0).note, 1);
  EXPECT_EQ(sharp.module->patterns.at(0).lines.at(0).channels.at(0).octave, 4);
}

}  // namespace

namespace {

TEST(TextInputs, SettingsAreTomlWithLineAndColumnInEveryMessage) {
  // Shows that the title limit is in bytes: 23 characters would fit easily, but their 46 bytes
  // exceed the 44 that the cases below accept.
  std::string greek_title;  // 23 Greek letters: 46 bytes
  for (int i = 0; i < 23; ++i) greek_title += "α";
  const struct {
    std::string text;
    // The size of this list also sets how many errors are expected. Three entries mean three
    // errors, one entry each; one or two entries are all parts of a single error. A single error
    // can therefore not be described by three parts.
    std::vector<std::string> errors;  // parts of each error in turn; none: accepted
    std::string title = "";
    // The value expected when a case does not set picture_x, so it has to equal the default in
    // Settings.
    int picture_x = 50;
  } cases[] = {
      {"title = 'literal \\n'", {}, "literal \\n"},
      {"title = \"say \\\"hi\\\"\\u00e9\"", {}, "say \"hi\"é"},
      {"title = \"Μάθημα\"\npicture_x = 0x1e", {}, "Μάθημα", 30},
      {"title = \"\"\"Café\"\"\"  # a comment", {}, "Café"},
      {"title = \"" + std::string(44, 'a') + "\"", {}, std::string(44, 'a')},
      {"title = \"a\"\ntitle = \"b\"", {"intro.toml:2:", "title"}},
      {"colour = 1", {"intro.toml:1:1: unknown setting 'colour'; the settings are title,"}},
      {"[picture]\nfit = \"crop\"", {"intro.toml:1:2: unknown setting 'picture'"}},
      {"title = 5", {"intro.toml:1:9: title must be a quoted text"}},
      {"dither = \"yes\"", {"intro.toml:1:10: dither must be true or false, not a string"}},
      {"text_face = [1, 2, 64]", {"intro.toml:1:20: text_face must be three DAC levels 0..63"}},
      {"text_face = [1, 2]", {"intro.toml:1:13: text_face must be three DAC levels"}},
      {"picture_x = 1.5", {"intro.toml:1:13: picture_x must be a whole number 0..100"}},
      {"picture_fit = \"stretch\"", {"intro.toml:1:15: picture_fit must be \"fit\""}},
      {"title = \"" + std::string(45, 'a') + "\"", {"intro.toml:1:9: title is 45 bytes in UTF-8"}},
      {"title = \"" + greek_title + "\"", {"intro.toml:1:9: title is 46 bytes in UTF-8"}},
      {"title = \"a\\tb\"", {"title holds U+0009 CHARACTER TABULATION"}},
      {"title = \"unended", {"intro.toml:1:", "intro.toml is TOML"}},
      {"dither = 1\ntitle = 2\nspeed = 3",
       {"intro.toml:1:10: dither", "intro.toml:2:9: title",
        "intro.toml:3:1: unknown setting 'speed'"}},
  };
  for (const auto& c : cases) {
    problem::Problems problems;
    const formats::intro::Settings s =
        formats::intro::ParseSettings(c.text, "intro.toml", formats::intro::Settings{}, problems);
    const std::vector<std::string> errors = Lines(problems);
    // The expected count from the list's size: 3 gives 3, 2 gives min(2, 1) = 1, and 0 gives 0.
    // The message tests for an empty list itself, because this check can fail with no errors at
    // all.
    ASSERT_EQ(errors.size(), c.errors.size() == 3 ? 3u : std::min<size_t>(c.errors.size(), 1))
        << c.text << (errors.empty() ? "" : ": " + errors[0]);
    if (c.errors.size() == 3) {
      // Position 0 means the error has to begin with the expected text, so the line and column are
      // checked along with the order of the problems.
      for (size_t i = 0; i < 3; ++i) EXPECT_EQ(errors[i].find(c.errors[i]), 0u) << errors[i];
      continue;
    }
    for (const std::string& part : c.errors) {
      EXPECT_NE(errors[0].find(part), std::string::npos) << c.text << ": " << errors[0];
    }
    if (c.errors.empty()) {
      EXPECT_EQ(s.title, c.title) << c.text;
      EXPECT_EQ(s.placement.horizontal_percent, c.picture_x) << c.text;
    }
  }
  // What --init writes reads back, a title with quotes too.
  formats::intro::Settings quoted;
  // Quotes and a backslash have to be escaped when written, or the text would not parse back to
  // the same title.
  quoted.title = "\"Ωμέγα\" \\ 2";
  problem::Problems errors;
  EXPECT_EQ(formats::intro::ParseSettings(formats::intro::SettingsText(quoted), "intro.toml",
                                          formats::intro::Settings{}, errors)
                .title,
            quoted.title);
  EXPECT_TRUE(errors.empty());
}

}  // namespace

namespace {

TEST(TextInputs, FontRowsAreCharactersAndAStrangeOneIsNamed) {
  std::string sheet = ReadTextFile(ASSETS_DIR "/font.txt");
  // The start of glyph 1's first pixel row: from the heading "glyph 1 A" to the end of its line,
  // then one further. The assets' font must keep that heading for this to point at the right
  // place.
  const size_t row = sheet.find("\n", sheet.find("glyph 1 A")) + 1;
  for (const auto& [pixels, message] : std::vector<std::pair<std::string, std::string>>{
           {"\u2588\u2588\u2588....", "pixel (column 0, row 0) is '\u2588' (U+2588)"},
           {"\u00B7######", "pixel (column 0, row 0) is '\u00B7' (U+00B7 MIDDLE DOT)"},
           {"\u00A0######", "is U+00A0 NO-BREAK SPACE; a pixel is '.'"},
           {"\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588", "row 0 has 8 pixels"}}) {
    std::string text = sheet;
    // Seven ASCII pixels, one byte each, are exchanged for the case's text, and the row's line end
    // stays. Width is counted in characters: three blocks and four dots are 13 bytes but 7 pixels,
    // so the first block is reported as a strange pixel, while eight blocks are refused as a row
    // of 8.
    text.replace(row, 7, pixels);
    try {
      ParseFontSheet(text, "font.txt", formats::intro::FontRules::kAnyFont);
      ADD_FAILURE() << pixels << ": accepted";
    } catch (const Refused& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
