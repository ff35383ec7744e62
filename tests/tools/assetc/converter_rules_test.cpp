// Each rule of the asset converter broken once by a small input, and the message that names it;
// plus the layouts the converter writes and the build step's refusal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "assets/builtin_tables.h"
#include "convert.h"
#include "formats/intro/font_reader.h"
#include "formats/intro/pages_reader.h"
#include "formats/intro/picture_reader.h"
#include "formats/intro/png_files.h"

namespace fs = std::filesystem;
using namespace assetc;
using namespace formats::intro;

namespace {

// Codes whose valid test glyphs reach into row 10.
constexpr int kTestDescenders[kDescenderCount] = {10, 17, 33, 38};

// Codes 1..26 are A..Z and 27..35 are 1..9, so 27 gives "1" and 35 gives "9". No code is labelled
// 0: the pages show that digit with the glyph of the letter O, code 15.
std::string LabelOf(int code) {
  if (code <= 26) return std::string(1, static_cast<char>('A' + code - 1));
  if (code <= 35) return std::string(1, static_cast<char>('1' + code - 27));
  if (code == 36) return "space";
  return code == 37 ? "!" : ",";
}

// Code and label are stored with the block rather than derived from its place in the list, so a
// case can drop, repeat or mislabel one.
struct GlyphBlock {
  int code;
  std::string label;
  std::vector<std::string> rows;  // 11 rows of 7 pixel characters
};

// A valid font sheet: each glyph a solid box over exactly its ink columns.
std::vector<GlyphBlock> ValidGlyphs() {
  std::vector<GlyphBlock> blocks;
  for (int code = 1; code <= kGlyphCount; ++code) {
    GlyphBlock block{code, LabelOf(code), std::vector<std::string>(kGlyphRows, ".......")};
    if (code != kBlankCode) {
      // Row 10 stays empty here, because a sheet must have ink there in exactly four glyphs; the
      // loop after this one adds them.
      for (int row = 0; row < 10; ++row) {
        // An advance is the rightmost inked column + 2, so the box ends at the advance - 2: F with
        // an advance of 4 gets columns 0..2.
        for (int col = 0; col <= builtin_tables::kGlyphWidths[code] - 2; ++col)
          block.rows[row][col] = '#';
      }
    }
    blocks.push_back(block);
  }
  // Blocks are in code order from 1, hence code - 1. Column 0 is already inked in the rows above,
  // so the extra pixel leaves the advance as it was.
  for (int code : kTestDescenders) blocks[code - 1].rows[10][0] = '+';
  return blocks;
}

std::string SheetText(const std::vector<GlyphBlock>& blocks) {
  std::string text = "# test sheet\n";
  for (const GlyphBlock& b : blocks) {
    text += "\nglyph " + std::to_string(b.code) + " " + b.label + "\n";
    for (const std::string& row : b.rows) text += row + "\n";
  }
  return text;
}

using Pages = std::vector<std::vector<std::string>>;

// Text sits at the edges of the layout: a line of exactly 40 glyphs, the most allowed, and the
// last line of the last page. The other lines are empty, which is valid too.
Pages ValidPages() {
  Pages pages(kPageCount, std::vector<std::string>(kLinesPerPage, ""));
  pages[0][1] = "HELLO, WORLD!";
  pages[1][0] = std::string(40, 'W');
  pages[2][15] = "1990";
  return pages;
}

std::string PagesText(const Pages& pages) {
  std::string text = "# test pages\n";
  for (size_t p = 0; p < pages.size(); ++p) {
    text += "== page " + std::to_string(p + 1) + " ==\n";
    for (const std::string& line : pages[p]) text += "|" + line + "\n";
  }
  return text;
}

PaletteBytes TestPalette() {
  PaletteBytes palette{};
  std::copy(std::begin(builtin_tables::kTargetPalette), std::end(builtin_tables::kTargetPalette),
            palette.begin());
  return palette;
}

IndexedImage ValidPicture() {
  IndexedImage image{kPictureWidth, kPictureHeight, std::vector<uint8_t>(kPictureBytes, 0),
                     PicturePalette(TestPalette())};
  for (int y = 0; y <= kPictureLastInkRow; ++y) {
    for (int x = 0; x < kPictureFirstBlackColumn; ++x) {
      // The sum modulo 33 runs through every allowed value, 0..32, and differs between neighbours,
      // so a shifted pixel shows. The bottom row and the right columns keep the 0 they were
      // created with, as the rules demand.
      image.pixels[y * kPictureWidth + x] = static_cast<uint8_t>((x + y) % 33);
    }
  }
  return image;
}

// The three inputs of one converter run, each in a form that a case can break.
struct Inputs {
  // A fresh Inputs is valid in every part, so a case that changes one field breaks just that rule.
  IndexedImage picture = ValidPicture();
  bool picture_as_rgb = false;  // write the picture as a true-colour PNG instead
  std::vector<GlyphBlock> glyphs = ValidGlyphs();
  std::string font_text;  // when not empty, used instead of the glyph blocks
  Pages pages = ValidPages();
};

// The valid sheet with its first block's header (line 3, "glyph 1 A") written as `header`.
void SetFirstHeader(Inputs& in, const std::string& header) {
  // From here on the text is fixed: WriteInputs prefers font_text, so a later change to the glyph
  // blocks would have no effect.
  in.font_text = SheetText(in.glyphs);
  const size_t at = in.font_text.find("glyph 1 ");
  // The replaced span stops before the newline, so the lines after it keep their numbers.
  in.font_text.replace(at, in.font_text.find('\n', at) - at, header);
}

class TempFolder {
 public:
  TempFolder() {
    // The process id keeps test programs that run at the same time apart, the counter keeps the
    // folders within one program apart.
    static int count = 0;
    path_ = fs::temp_directory_path() /
            ("assetc_test_" + std::to_string(::getpid()) + "_" + std::to_string(++count));
    fs::create_directories(path_);
  }
  ~TempFolder() { fs::remove_all(path_); }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

void WriteText(const std::string& path, const std::string& text) {
  // The stream is a temporary, so the file is flushed and closed when the statement ends, before a
  // reader opens it. Binary mode keeps the bytes exact, among them the ones that are not UTF-8.
  std::ofstream(path, std::ios::binary) << text;
}

AssetPaths WriteInputs(const Inputs& in, const TempFolder& folder) {
  // The cases look for these file names in the messages, so a renamed file changes what they must
  // expect. The paths are of use only while the folder object lives.
  AssetPaths paths{folder.File("picture.png"), folder.File("font.txt"), folder.File("pages.txt"),
                   TUNE_MODULE, "Test"};
  const std::optional<problem::Problem> written =
      in.picture_as_rgb
          ? WriteRgbPng(paths.picture, in.picture.width, in.picture.height,
                        std::vector<uint8_t>(in.picture.width * in.picture.height * 3, 0))
          : WriteIndexedPng(paths.picture, in.picture);
  // The message is evaluated only when the expectation fails, which is when there is a problem to
  // dereference. Font() relies on the same.
  EXPECT_FALSE(written) << problem::Describe(*written);
  WriteText(paths.font, in.font_text.empty() ? SheetText(in.glyphs) : in.font_text);
  WriteText(paths.pages, PagesText(in.pages));
  return paths;
}

// The message of the refusal, one problem a line, or "" when the inputs were accepted.
std::string Refusal(const Inputs& in) {
  // Declared before the conversion so that the files exist until it is over; they go when the
  // function returns.
  TempFolder folder;
  const AssetPaths paths = WriteInputs(in, folder);
  formats::intro::Intro intro;
  return problem::DescribeAll(ConvertAssets(paths, intro));
}

// What the readers make of inputs that keep every rule.
FontSheet Font(const std::string& text) {
  FontSheet sheet;
  // The text is handed over in memory; the name serves the messages only.
  const auto problem = ParseFontSheet(text, "font.txt", sheet);
  EXPECT_FALSE(problem) << problem::Describe(*problem);
  return sheet;
}
// Codes come from a parsed font sheet, whose labels decide which glyph a character gets, so a font
// has to be read before any page.
PageTextBytes PageCodes(const std::string& text, const CharacterCodes& codes) {
  PageTextBytes pages{};
  EXPECT_EQ(problem::DescribeAll(ParsePages(text, "pages.txt", codes, pages)), "");
  return pages;
}

// The baseline for the cases below: if the unbroken inputs were refused, a refusal would prove
// nothing about the rule a case breaks.
TEST(Converter, AcceptsValidInputs) {
  EXPECT_EQ(Refusal(Inputs{}), "");
}

// A case edits valid inputs through `breaks`; `rule` only labels a failure of the test.
struct BrokenCase {
  const char* rule;
  std::function<void(Inputs&)> breaks;
  std::vector<std::string> message_parts;  // each must appear in the message
};

TEST(Converter, RefusesEachBrokenRuleNamingFileAndPlace) {
  const std::vector<BrokenCase> cases = {
      // The picture.
      {"picture value above 32",
       [](Inputs& in) { in.picture.pixels[7 * kPictureWidth + 12] = 33; },
       {"picture.png", "pixel (12, 7) is 33", "0..32"}},
      {"ink in the bottom row",
       [](Inputs& in) { in.picture.pixels[104 * kPictureWidth + 3] = 1; },
       {"picture.png", "pixel (3, 104)", "bottom row"}},
      {"ink in the right columns",
       [](Inputs& in) { in.picture.pixels[50 * kPictureWidth + 306] = 5; },
       {"picture.png", "pixel (306, 50)", "columns 306..319"}},
      {"ink in the last column",
       [](Inputs& in) { in.picture.pixels[0 * kPictureWidth + 319] = 32; },
       {"pixel (319, 0)", "columns 306..319"}},
      {"wrong width",
       [](Inputs& in) {
         // The pixels grow with the width, so the PNG is well formed and its size is the one thing
         // wrong with it.
         in.picture.width = 321;
         in.picture.pixels.resize(321 * kPictureHeight, 0);
       },
       {"picture.png", "321 x 105", "320 x 105"}},
      {"wrong height",
       [](Inputs& in) {
         in.picture.height = 104;
         in.picture.pixels.resize(kPictureWidth * 104);
       },
       {"320 x 104"}},
      {"not indexed", [](Inputs& in) { in.picture_as_rgb = true; }, {"picture.png", "indexed"}},
      {"a palette entry the DAC cannot show",
       [](Inputs& in) { in.picture.palette[3].green = 2; },
       {"picture.png", "palette entry 3 is (125, 2, 150)", "6-bit DAC", "(125, 0, 150)"}},
      {"palette entry 0 not black",
       [](Inputs& in) {
         // 4 is what level 1 of a 6-bit DAC becomes in 8 bits (255 / 63 is about 4), so the DAC
         // can show this colour and only the rule about black is broken.
         in.picture.palette[0] = {4, 4, 4};
       },
       {"picture.png", "entry 0", "(0, 0, 0)"}},
      {"a short PLTE",
       [](Inputs& in) { in.picture.palette.resize(33); },
       {"picture.png", "33 entries", "34 colours"}},
      // The font.
      {"font value other than transparent, 33, 34",
       [](Inputs& in) { in.glyphs[0].rows[2][3] = 'x'; },
       {"font.txt:", "glyph 1 'A'", "(column 3, row 2) is 'x'"}},
      {"short glyph row",
       [](Inputs& in) { in.glyphs[4].rows[5] = "######"; },
       {"font.txt:", "glyph 5 'E' row 5 has 6 pixels"}},
      {"ink not starting in column 0",
       [](Inputs& in) {
         // Clearing the whole column leaves the box starting in column 1; a single pixel left in
         // column 0 would keep the glyph valid.
         for (auto& row : in.glyphs[1].rows) row[0] = '.';
       },
       {"font.txt:", "glyph 2 'B'", "column 0"}},
      {"ink in the blank",
       [](Inputs& in) { in.glyphs[35].rows[9][6] = '+'; },
       {"glyph 36 (space)", "blank", "column 6, row 9"}},
      {"only three descenders",
       [](Inputs& in) { in.glyphs[9].rows[10][0] = '.'; },
       {"font.txt", "3 glyphs have ink in row 10", "exactly 4"}},
      {"five descenders",
       [](Inputs& in) { in.glyphs[0].rows[10][0] = '#'; },
       {"5 glyphs have ink in row 10", "'A'"}},
      {"missing glyph block",
       [](Inputs& in) { in.glyphs.erase(in.glyphs.begin() + 11); },
       {"font.txt", "missing block for glyph 12"}},
      {"duplicate glyph block",
       [](Inputs& in) {
         // The copy gets a new label because a character that stands for two glyphs is a rule of
         // its own, and this case is about the repeated code.
         in.glyphs.push_back(in.glyphs[2]);
         in.glyphs.back().label = "?";
       },
       {"font.txt:", "duplicate block for glyph 3"}},
      {"glyph code out of range",
       [](Inputs& in) { in.glyphs[0].code = 39; },
       {"font.txt:", "1..38"}},
      // A block header: "glyph", the code, one character (or "space") and nothing more.
      {"a code that is no number",
       [](Inputs& in) { SetFirstHeader(in, "glyph one A"); },
       {"font.txt:3: glyph code must be 1..38"}},
      {"a code beyond any int",
       [](Inputs& in) { SetFirstHeader(in, "glyph 99999999999 A"); },
       {"font.txt:3: glyph code must be 1..38"}},
      {"a header without its character",
       [](Inputs& in) { SetFirstHeader(in, "glyph 1"); },
       {"font.txt:3: a block header names one character"}},
      {"a header with two characters",
       [](Inputs& in) { SetFirstHeader(in, "glyph 1 AB"); },
       {"font.txt:3: a block header names one character"}},
      {"a header with more after its character",
       [](Inputs& in) { SetFirstHeader(in, "glyph\t1  A x"); },
       {"font.txt:3: a block header names one character"}},
      {"a character for two glyphs",
       [](Inputs& in) { in.glyphs[1].label = "A"; },
       {"font.txt:", "'A' already stands for glyph 1"}},
      {"block cut short",
       [](Inputs& in) {
         // A row is 8 bytes with its newline, so cutting 16 removes rows 9 and 10 whole and leaves
         // 9 complete rows instead of a partial one.
         in.font_text = SheetText(in.glyphs);
         in.font_text.resize(in.font_text.size() - 16);  // the last glyph loses two rows
       },
       {"font.txt:", "glyph 38 ','", "ends after 9 rows"}},
      {"text that is no block",
       [](Inputs& in) { in.font_text = "glyph 1 A\n" + std::string(11 * 8, 'x') + "\n"; },
       {"font.txt:2", "row 0 has 88 pixels"}},
      {"stray text between blocks",
       [](Inputs& in) { in.font_text = "# sheet\n\nA GLYPH\n"; },
       {"font.txt:3", "expected a block header"}},
      // The pages.
      {"line wider than 40 glyphs",
       [](Inputs& in) { in.pages[1][3] = std::string(41, 'A'); },
       {"pages.txt:", "41 glyphs", "at most 40"}},
      {"character with no glyph",
       [](Inputs& in) { in.pages[0][5] = "HELLO?"; },
       {"pages.txt:8:7: character '?' has no glyph",
        "it has !,0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ and space"}},
      {"a character outside ASCII with no capital",
       [](Inputs& in) { in.pages[2][0] = "A\xc3\x9f"; },
       {"pages.txt:37:3: character '\xc3\x9f' (U+00DF LATIN SMALL LETTER SHARP S) has no glyph"}},
      {"a byte that is not UTF-8",
       [](Inputs& in) { in.pages[2][0] = "AB\xff"; },
       {"pages.txt:37:4: byte 0xFF is not UTF-8", "save it as UTF-8"}},
      {"two pages", [](Inputs& in) { in.pages.pop_back(); }, {"pages.txt", "2 pages", "exactly 3"}},
      {"four pages",
       [](Inputs& in) { in.pages.push_back(in.pages[0]); },
       {"pages.txt:", "fourth page"}},
      {"fifteen lines",
       [](Inputs& in) { in.pages[1].pop_back(); },
       {"pages.txt", "page 2 has 15 lines", "exactly 16"}},
      {"seventeen lines",
       [](Inputs& in) { in.pages[2].push_back("A"); },
       {"pages.txt", "page 3 has 17 lines"}},
  };
  for (const BrokenCase& c : cases) {
    // Built anew for each case, so one case's damage does not reach the next.
    Inputs in;
    c.breaks(in);
    const std::string message = Refusal(in);
    // An accepted input ends the test here, as there is no message to search. The parts below are
    // only expected, so all the missing ones of a message are reported together.
    ASSERT_FALSE(message.empty()) << c.rule << ": accepted";
    for (const std::string& part : c.message_parts) {
      EXPECT_NE(message.find(part), std::string::npos)
          << c.rule << ": message \"" << message << "\" lacks \"" << part << "\"";
    }
  }
}

TEST(Converter, PageFileFramingErrorsNameTheLine) {
  CharacterCodes codes = Font(SheetText(ValidGlyphs())).codes;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"|A\n", "pages.txt:1: text line before the first"},
      {"== page 2 ==\n", "pages.txt:1: expected page 1"},
      {"== page 1 ==\nHELLO\n", "pages.txt:2: expected '== page N =='"},
  };
  for (const auto& [text, expected] : cases) {
    PageTextBytes pages{};
    const std::string refusal = problem::DescribeAll(ParsePages(text, "pages.txt", codes, pages));
    // Searched for rather than compared, since DescribeAll can list further problems that follow
    // from the first.
    EXPECT_NE(refusal.find(expected), std::string::npos) << text << ": " << refusal;
  }
}

// The font is stored column by column, the pages line by line with filler 0 after the text, the
// picture row by row.
TEST(Converter, WritesTheLayoutsTheReadersIndex) {
  std::vector<GlyphBlock> glyphs = ValidGlyphs();
  glyphs[1].rows[2][3] = '+';  // B: column 3, row 2
  glyphs[1].rows[3][4] = '.';
  const FontSheet sheet = Font(SheetText(glyphs));
  // A pixel is at 77 * (code - 1) + 11 * column + row, so B's column 3, row 2 is at 77 + 33 + 2 =
  // 112. The three checks cover '+', '.' and '#', and would miss their values if rows and columns
  // were swapped.
  EXPECT_EQ(sheet.font[77 * 1 + 11 * 3 + 2], kShadeColour);
  EXPECT_EQ(sheet.font[77 * 1 + 11 * 4 + 3], 0);
  EXPECT_EQ(sheet.font[77 * 1 + 11 * 3 + 3], kFaceColour);
  EXPECT_EQ(sheet.font[77 * 9 + 11 * 0 + 10], kShadeColour);  // J's descender

  Pages pages = ValidPages();
  pages[2][4] = "A0 Z,!9";
  const PageTextBytes codes = PageCodes(PagesText(pages), sheet.codes);
  // A is 1, the digit 0 shares O's 15, the space is 36, Z 26, the comma 38, '!' 37 and 9 is 35;
  // the two zeros are the filler after the text.
  const uint8_t expected[] = {1, 15, 36, 26, 38, 37, 35, 0, 0};
  for (size_t c = 0; c < sizeof expected; ++c) {
    // A page takes 640 codes, 16 lines of 40, so the fifth line of page 3 starts at 1280 + 160 =
    // 1440.
    EXPECT_EQ(codes[2 * 640 + 4 * 40 + c], expected[c]) << "position " << c;
  }
  EXPECT_EQ(codes[1 * 640 + 0 * 40 + 39], 23);  // page 2 line 1 is 40 W's

  // Lower case is shown in upper case where the font has none.
  pages[0][2] = "Hi";
  const PageTextBytes lower = PageCodes(PagesText(pages), sheet.codes);
  // The third line of page 1 starts at 80; H is 8, and the small i falls back on I, 9.
  EXPECT_EQ(lower[2 * 40], 8);
  EXPECT_EQ(lower[2 * 40 + 1], 9);
  // The advances follow from the ink: the rightmost inked column + 2, 4 for the blank.
  EXPECT_EQ(sheet.widths[6], 4);   // F
  EXPECT_EQ(sheet.widths[36], 4);  // the blank
  EXPECT_EQ(sheet.widths[37], 5);  // '!'
  // Code 0 fills a line after its text. Its advance must be 0, because a line's width is summed
  // over all 40 codes and the padding would otherwise push the text off centre.
  EXPECT_EQ(sheet.widths[0], 0);

  // A glyph may stand for a letter of another alphabet, written in UTF-8; its small letter falls
  // back on it too. A line's length counts characters, not bytes.
  std::vector<GlyphBlock> cyrillic = ValidGlyphs();
  // Glyph 34 gives up its label "8", so pages read with this sheet must not contain that digit;
  // the ones used here do not.
  cyrillic[33].label = "\xd0\x96";  // glyph 34: Zhe
  const FontSheet zhe = Font(SheetText(cyrillic));
  // Each Cyrillic letter takes two bytes, so the line has 42 bytes for its 40 characters and would
  // be refused if bytes were counted.
  pages[0][3] = "\xd0\xb6\xd0\x96" + std::string(38, 'A');  // zhe, Zhe and 38 A's: 40 glyphs
  const PageTextBytes letters = PageCodes(PagesText(pages), zhe.codes);
  EXPECT_EQ(letters[3 * 40], 34);
  EXPECT_EQ(letters[3 * 40 + 1], 34);
  EXPECT_EQ(letters[3 * 40 + 39], 1);
  // Must be emptied before the pages are read with `sheet` again: that font has no Zhe and would
  // refuse the line.
  pages[0][3] = "";

  pages[0][0] = "AB   ";  // trailing spaces are dropped
  const PageTextBytes trimmed = PageCodes(PagesText(pages), sheet.codes);
  // A kept space would be 36 here; the filler 0 shows that the text ends after B.
  EXPECT_EQ(trimmed[2], 0);

  IndexedImage image = ValidPicture();
  // The last pixel that may hold ink, at the corner of the bottom row and the right columns that
  // must stay black, with the highest value allowed.
  image.pixels[103 * 320 + 305] = 32;
  PictureBytes picture{};
  EXPECT_FALSE(PictureFromImage(image, "picture.png", picture));
  EXPECT_EQ(picture[103 * 320 + 305], 32);
  // ValidPicture gives column 2, row 1 the value (2 + 1) % 33 = 3.
  EXPECT_EQ(picture[1 * 320 + 2], 3);
}

int RunConverter(const std::string& picture, const std::string& font, const std::string& pages,
                 const std::string& output, const std::string& log) {
  const std::string command = std::string(ASSETC_PATH) + " --picture " + picture + " --font " +
                              font + " --pages " + pages + " --tune " + TUNE_MODULE +
                              " --title Test --output " + output + " 2>" + log;
  // This is the status std::system reports, not the plain exit code, so callers compare it with 0
  // only. The program's error output goes to `log`, where a test can read the refusal.
  return std::system(command.c_str());
}

// The build runs the converter; a refusal must be a non-zero exit that leaves no output behind.
TEST(ConverterProgram, ExitsNonZeroAndWritesNothingOnABrokenAsset) {
  TempFolder folder;
  Inputs in;
  // Ink in the blank glyph, a fault the converter finds in the font, so the log has to name that
  // file and glyph 36.
  in.glyphs[35].rows[0][0] = '#';
  const AssetPaths paths = WriteInputs(in, folder);
  const std::string output = folder.File("out.cpp");
  EXPECT_NE(RunConverter(paths.picture, paths.font, paths.pages, output, folder.File("log")), 0);
  // The folder is new and empty but for the inputs, so a file here could only come from this run.
  EXPECT_FALSE(fs::exists(output));
  std::ifstream log(folder.File("log"));
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("font.txt:"), std::string::npos) << text;
  EXPECT_NE(text.find("glyph 36"), std::string::npos) << text;
}

TEST(ConverterProgram, ConvertsTheProgramsOwnAssets) {
  TempFolder folder;
  const std::string dir = ASSET_SOURCE_DIR;
  const std::string output = folder.File("out.cpp");
  // Asserted, not expected: without a successful run there is no output worth reading below.
  ASSERT_EQ(RunConverter(dir + "/picture.png", dir + "/font.txt", dir + "/pages.txt", output,
                         folder.File("log")),
            0);
  std::ifstream in(output);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // These strings are matched letter for letter in the generated source, so new wording in the
  // converter's output has to be repeated here. The source is searched, not compiled.
  for (const char* definition : {"IntroData IntroBlock = {", "320 x 105 palette indices",
                                 "38 glyphs of 7 columns", "3 pages x 16 lines"}) {
    EXPECT_NE(text.find(definition), std::string::npos) << definition;
  }
}

}  // namespace
