/*
 * Writes the built-in intro out as files a user can edit, with a README that explains them. The
 * whole set is first built in memory as PendingFile entries, then each target path is checked, and
 * after that the directory is made if it is missing and the set goes to WriteAll in one call.
 * Problems come back as a list, and an empty list means the files were written. Keep that order: a
 * refusal found by the checks then leaves no new directory behind.
 */
#include "apps/make/init_sources.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "apps/make/output_set.h"
#include "formats/intro/settings_file.h"
#include "host/intro/builtin_sources.h"
#include "host/intro/intro_sources.h"

namespace apps::make {

namespace {

// Goes to the user word for word, so the file names and limits told here have to change together
// with the code that reads those files.
constexpr char kReadme[] =
    "Your own Retrace intro\n"
    "======================\n"
    "\n"
    "Edit the files here, then make the intro with\n"
    "  retrace-make THIS_DIR -o my.html -o MY.COM -o my.intro\n"
    "and watch it with retrace --intro my.intro (or open my.html, or run MY.COM in DOS).\n"
    "\n"
    "picture.png   The picture, shown in a band of 320 x 105 pixels in the middle of the\n"
    "              screen. Any PNG: indexed, grey, RGB or RGBA, any size. It is scaled to\n"
    "              cover the band, its top and bottom (or sides) cut off; to see all of it\n"
    "              instead, with black beside it, set picture_fit = \"fit\" in intro.toml\n"
    "              (picture_x, picture_y: which part, or where). It is reduced to 32\n"
    "              colours at the VGA's 6 bits a component (dithered unless dither = false);\n"
    "              transparent pixels are black. An indexed 320 x 105 PNG whose pixels use\n"
    "              indices 0..32, with entry 0 black, is used as it stands: its PLTE entries\n"
    "              1..32 are the picture's palette.\n"
    "font.txt      Optional (the built-in font otherwise). 38 glyphs of 7 x 11 pixels, each a\n"
    "              block 'glyph CODE CHARACTER' (or 'space') and 11 rows of 7 of '.'\n"
    "              (transparent), '+' (the text's shade) and '#' (its face). The character\n"
    "              after the code (UTF-8) is the one the glyph stands for in pages.txt, so a\n"
    "              font may trade digits for '.', '?', ':', lower case or the letters of\n"
    "              another alphabet. Code 36 is the blank and\n"
    "              stands for space. Every other glyph has ink in column 0; its advance is its\n"
    "              rightmost inked column + 2.\n"
    "pages.txt     Three pages, each '== page N ==' and 16 lines '|text', at most 40\n"
    "              characters a line, each centred. Lower case (Latin, Greek, Cyrillic) is\n"
    "              shown by its capital where the font has none, and by the bare capital\n"
    "              where the font has only that (é E, ς Σ, ά Α). The last line's lowest\n"
    "              pixel row is never shown.\n"
    "tune.radtext  The tune in the text notation (see the built-in one), or tune.rad: a RAD\n"
    "tune.rad      1.0 module. If both are here they must hold the same tune. A .com holds a\n"
    "              tune of about 10 KB at most (the DOS program's 64 KB segment).\n"
    "intro.toml    The title and the text's two colours (6-bit levels 0..63), and how the\n"
    "              picture is placed, in TOML. The title (any language, at most 44 bytes of\n"
    "              UTF-8) names the window and the web page; the DOS program never shows it.\n"
    "\n"
    "Every text file is UTF-8 (with or without a byte-order mark, any line ends); save a file\n"
    "an editor wrote as UTF-16 or in another encoding as UTF-8.\n";

}  // namespace

problem::Problems WriteInitialSources(const std::string& dir) {
  problem::Problems errors;
  struct stat st {};
  // A path that does not exist passes here and is created further down. A directory that holds
  // other files passes too, since just the names about to be written are looked for.
  if (stat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    return {{.file = dir, .text = "is a file; --init writes into a new or empty directory"}};
  }
  std::vector<PendingFile> files;
  for (size_t i = 0; i < host::intro::kBuiltinSourceCount; ++i) {
    const host::intro::EmbeddedFile& f = host::intro::kBuiltinSources[i];
    files.push_back({dir + "/" + f.name, std::vector<uint8_t>(f.bytes, f.bytes + f.size)});
  }
  const std::string settings = formats::intro::SettingsText(host::intro::BuiltinSettings());
  files.push_back({dir + "/intro.toml", std::vector<uint8_t>(settings.begin(), settings.end())});
  // The array ends in a NUL that is no part of the text; the - 1 keeps it out of the file.
  files.push_back(
      {dir + "/README.txt", std::vector<uint8_t>(kReadme, kReadme + sizeof kReadme - 1)});
  // Goes through the whole set before giving up, so a directory with both intro.toml and
  // README.txt in it gives two problems in one run.
  for (const PendingFile& file : files) {
    if (stat(file.path.c_str(), &st) == 0) {
      errors.push_back({.file = file.path,
                        .text = "exists already; --init writes into a new or empty directory "
                                "and overwrites nothing"});
    }
  }
  if (!errors.empty()) return errors;
  bool created = false;
  if (stat(dir.c_str(), &st) != 0) {
    // mkdir makes one level: for a/b without a it fails, hence the message's hint about the
    // parent. The umask narrows 0777.
    if (mkdir(dir.c_str(), 0777) != 0) {
      return {{.file = dir,
               .text = std::string("cannot be created (") + std::strerror(errno) +
                       "); its parent directory must exist"}};
    }
    created = true;
  }
  problem::Problem refused;
  if (!WriteAll(files, refused)) {
    // A directory the user already had is left alone. rmdir removes nothing but an empty
    // directory, so if WriteAll failed after putting some files in place, those files and the
    // directory stay.
    if (created) rmdir(dir.c_str());
    return {refused};
  }
  return {};
}

}  // namespace apps::make
