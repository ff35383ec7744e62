/*
 * Builds an intro from a directory of sources or a .intro file, gathering errors and notes in one
 * SourcesResult. ReadIntroSources starts from a copy of the built-in intro and replaces its parts
 * by settings, picture, font, pages and tune, going on after a bad source so that one run reports
 * the problems of several. The order matters: the settings steer how the picture is placed and
 * dithered, and the pages need the font's character codes. The intro is handed over only when no
 * error was recorded.
 */
#include "host/intro/intro_sources.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "formats/intro/font_reader.h"
#include "formats/intro/pages_reader.h"
#include "formats/intro/picture_input.h"
#include "formats/intro/picture_quantise.h"
#include "formats/intro/picture_reader.h"
#include "formats/intro/png_files.h"
#include "formats/rad/module_check.h"
#include "formats/radtext/modtext.h"
#include "host/console/input_file.h"
#include "host/intro/intro_block.h"

namespace host::intro {

namespace {

constexpr size_t kMaxTextFileBytes = 1u << 20;
constexpr size_t kMaxModuleBytes = 65535;  // the intro's header counts the tune in 16 bits
constexpr int kPictureColours = 32;

// kUnreadable is also what a directory or device under a source's name gives, so that it is
// reported instead of passing for an absent file.
enum class Presence { kMissing, kFile, kUnreadable };

Presence Look(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link to nothing counts as missing.
  if (stat(path.c_str(), &st) != 0)
    return errno == ENOENT ? Presence::kMissing : Presence::kUnreadable;
  return S_ISREG(st.st_mode) ? Presence::kFile : Presence::kUnreadable;
}

std::string Text(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// An indexed 320 x 105 picture whose pixels keep to 0..32 with entry 0 black is used as it is.
// Otherwise (a problem here is none of the user's) it is decoded and quantised as any other.
bool ReadExactPicture(const std::string& path, formats::intro::Intro& intro, std::string& note) {
  formats::intro::IndexedImage image;
  if (formats::intro::ReadIndexedPng(path, image)) return false;
  if (image.palette.empty() || image.palette[0].red != 0 || image.palette[0].green != 0 ||
      image.palette[0].blue != 0) {
    return false;
  }
  formats::intro::PictureBytes picture;
  if (formats::intro::PictureFromImage(image, path, picture,
                                       formats::intro::PictureRules::kAnyPicture))
    return false;
  // The intro is touched only after every check has passed; a false return leaves it as it was for
  // the quantising path.
  intro.picture = picture;
  int used = 0;
  // Entry k of the image goes to slot k - 1: entry 1 to bytes 0..2, entry 32 to bytes 93..95. A
  // shorter palette is filled up with black. `used` counts the entries present, not those the
  // pixels use: a palette of 5 gives 4.
  for (int k = 1; k <= kPictureColours; ++k) {
    const formats::intro::Rgb c = k < static_cast<int>(image.palette.size())
                                      ? image.palette[k]
                                      : formats::intro::Rgb{0, 0, 0};
    intro.palette[3 * (k - 1)] = formats::intro::NarrowToDac(c.red);
    intro.palette[3 * (k - 1) + 1] = formats::intro::NarrowToDac(c.green);
    intro.palette[3 * (k - 1) + 2] = formats::intro::NarrowToDac(c.blue);
    used += k < static_cast<int>(image.palette.size());
  }
  note = path + ": an indexed 320 x 105 picture of " + std::to_string(used) +
         (used == 1 ? " colour" : " colours") + " and black, used as it stands";
  return true;
}

void ReadPicture(const std::string& path, const formats::intro::Settings& settings,
                 formats::intro::Intro& intro, SourcesResult& result) {
  std::vector<uint8_t> file;
  if (auto problem = ReadWholeFile(path, formats::intro::kMaxPictureFileBytes, file)) {
    result.errors.push_back(std::move(*problem));
    return;
  }
  formats::intro::PngFacts facts;
  if (auto problem = formats::intro::ReadPngFacts(file, facts)) {
    problem->file = path;
    problem->text += "; give a PNG image (any size and colour type)";
    result.errors.push_back(std::move(*problem));
    return;
  }
  if (facts.animated) {
    result.notes.push_back(path +
                           ": an animated PNG; its still image is used (the first frame, "
                           "for most), as the intro shows one picture");
  }
  std::string note;
  // The cheap facts are tested first. When ReadExactPicture declines, the picture goes on to the
  // general path below without an error.
  if (facts.indexed && facts.width == formats::intro::kBandWidth &&
      facts.height == formats::intro::kBandHeight && ReadExactPicture(path, intro, note)) {
    result.notes.push_back(note);
    return;
  }
  formats::intro::RgbaImage image;
  if (auto problem = formats::intro::DecodePng(file, image)) {
    problem->file = path;
    result.errors.push_back(std::move(*problem));
    return;
  }
  file = {};
  const formats::intro::PlacedPicture placed =
      formats::intro::PlaceInBand(image, settings.placement);
  formats::intro::QuantisedPicture quantised;
  if (auto problem = formats::intro::QuantisePicture(placed.band, settings.dither, quantised)) {
    problem->file = path;
    result.errors.push_back(std::move(*problem));
    return;
  }
  intro.picture = quantised.pixels;
  // Copied to the start of the palette; ReadIntroSources sets the text colours at entries 32 and
  // 33 after this returns.
  std::copy(quantised.colours.begin(), quantised.colours.end(), intro.palette.begin());
  std::string what =
      placed.scaled
          ? "scaled from " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                " to " + std::to_string(placed.scaled_width) + " x " +
                std::to_string(placed.scaled_height) + " (" +
                (settings.placement.fit == formats::intro::Fit::kFit ? "fit" : "crop") + ")"
          : "320 x 105, not scaled";
  result.notes.push_back(path + ": " + what + ", reduced to " +
                         std::to_string(quantised.colours_used) +
                         (quantised.colours_used == 1 ? " colour" : " colours") + " at 6 bits, " +
                         (settings.dither ? "dithered" : "not dithered"));
}

// Takes the tune as text, as a module or as both, in which case the two must give the same bytes.
// intro.tune is written only at the end, once the bytes have passed the size limit and
// CheckModule.
void ReadTune(const std::string& dir, formats::intro::Intro& intro, SourcesResult& result) {
  const std::string text_path = dir + "/tune.radtext";
  const std::string module_path = dir + "/tune.rad";
  const Presence text = Look(text_path), module = Look(module_path);
  std::vector<uint8_t> from_text, from_module;
  bool text_ok = false, module_ok = false;
  // Tested before anything is read: an unreadable tune.rad is an error even beside a good
  // tune.radtext. When both are unreadable, the text is the one named.
  if (text == Presence::kUnreadable || module == Presence::kUnreadable) {
    result.errors.push_back({.file = text == Presence::kUnreadable ? text_path : module_path,
                             .text = "cannot be read; make it a readable file",
                             .kind = problem::Kind::kUnreadable});
    return;
  }
  if (text == Presence::kMissing && module == Presence::kMissing) {
    result.errors.push_back({.file = dir,
                             .text = "has no tune; add tune.radtext (the text notation) or "
                                     "tune.rad (a RAD 1.0 module)"});
    return;
  }
  if (text == Presence::kFile) {
    std::vector<uint8_t> bytes;
    if (auto problem = ReadWholeFile(text_path, kMaxTextFileBytes, bytes)) {
      result.errors.push_back(std::move(*problem));
      return;
    }
    formats::radtext::ParseResult parsed =
        formats::radtext::ParseModuleText(Text(bytes), text_path);
    // Parse errors do not end the function, so that tune.rad is still checked in the same run.
    for (problem::Problem& problem : parsed.errors) result.errors.push_back(std::move(problem));
    if (parsed.module) {
      formats::radtext::Encoded encoded;
      if (auto problem = formats::radtext::EncodeModule(*parsed.module, encoded)) {
        problem->file = text_path;
        result.errors.push_back(std::move(*problem));
        return;
      }
      from_text = std::move(encoded.bytes);
      text_ok = true;
    }
  }
  if (module == Presence::kFile) {
    if (auto problem = ReadWholeFile(module_path, kMaxModuleBytes, from_module)) {
      // ReadWholeFile keeps the problem's kind when it rewords it, which lets this give the reason
      // for the limit in place of the general words.
      if (problem->kind == problem::Kind::kTooLarge)
        problem->text = "is larger than 65,535 bytes, the most an intro holds";
      result.errors.push_back(std::move(*problem));
      return;
    }
    if (auto problem = formats::rad::CheckModule(from_module)) {
      problem->file = module_path;
      problem->text += "; the tune must be a RAD 1.0 module";
      result.errors.push_back(std::move(*problem));
      return;
    }
    module_ok = true;
  }
  // Compared only when both were read well; otherwise a text that failed to parse would also be
  // reported as another tune.
  if (text_ok && module_ok && from_text != from_module) {
    result.errors.push_back({.file = module_path,
                             .text = "holds another tune than tune.radtext; keep only the "
                                     "one you want (or write tune.rad with radtext)"});
    return;
  }
  const std::vector<uint8_t>& tune = text_ok ? from_text : from_module;
  if (!text_ok && !module_ok) return;
  // Only an encoded text can be too long here, as tune.rad was read under the same limit; hence
  // text_path in the problem.
  if (tune.size() > kMaxModuleBytes) {
    result.errors.push_back({.file = text_path,
                             .text = "encodes to " + std::to_string(tune.size()) +
                                     " bytes; an intro's tune holds at most 65,535"});
    return;
  }
  // A tune.rad has already passed this check, so a failure here comes from the encoded text.
  if (const auto problem = formats::rad::CheckModule(tune)) {
    result.errors.push_back({.file = text_path,
                             .text = "the encoded module, byte " + std::to_string(*problem->byte) +
                                     ": " + problem->text});
    return;
  }
  intro.tune = tune;
  result.notes.push_back((text_ok ? text_path : module_path) + ": a RAD 1.0 module of " +
                         std::to_string(tune.size()) + " bytes");
}

}  // namespace

// Plain stdio rather than streams, which would bring the locale machinery into the page's maker.
std::optional<problem::Problem> ReadWholeFile(const std::string& path, size_t limit,
                                              std::vector<uint8_t>& bytes) {
  // A source is a file by its name, "-" too (never standard input); the words are the maker's.
  std::optional<problem::Problem> problem =
      host::console::ReadInputFile(path == "-" ? "./-" : path, limit, "a source", bytes);
  if (!problem) return std::nullopt;
  // Puts back the path as the caller gave it, since "-" was read as "./-".
  problem->file = path;
  problem->text = problem->kind == problem::Kind::kTooLarge
                      ? "is larger than " + std::to_string(limit) + " bytes, the most read"
                      : "cannot be read (" + problem->text + ")";
  return problem;
}

// The values that intro.toml starts from. They come out of the running program's block, so this
// must be called before InstallIntro replaces it.
formats::intro::Settings BuiltinSettings() {
  const formats::intro::Intro builtin = intro::BuiltinIntro();
  formats::intro::Settings settings;
  settings.title = builtin.title;
  for (int c = 0; c < 3; ++c) {
    // Three bytes per palette entry: entry 32 (bytes 96..98) is the text's shade and entry 33
    // (bytes 99..101) its face.
    settings.text_shade[c] = builtin.palette[3 * 32 + c];
    settings.text_face[c] = builtin.palette[3 * 33 + c];
  }
  return settings;
}

SourcesResult ReadIntroSources(const std::string& dir) {
  SourcesResult result;
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    result.errors.push_back({.file = dir,
                             .text = "is not a directory; give the directory of an intro's "
                                     "sources (retrace-make --init DIR writes one)"});
    return result;
  }
  // stat can succeed on a directory that may not be listed. Opening it once finds that out, with
  // the reason still in errno for the message.
  if (DIR* listing = opendir(dir.c_str())) {
    closedir(listing);
  } else {
    result.errors.push_back({.file = dir,
                             .text = std::string("cannot be read (") + std::strerror(errno) +
                                     "); make the directory readable",
                             .kind = problem::Kind::kUnreadable});
    return result;
  }
  const formats::intro::Intro builtin = intro::BuiltinIntro();
  // A part that no source replaces keeps its built-in value, as the font does without a font.txt.
  formats::intro::Intro intro = builtin;

  formats::intro::Settings settings = BuiltinSettings();
  const std::string settings_path = dir + "/intro.toml";
  std::vector<uint8_t> bytes;
  // A missing intro.toml is no error and leaves the built-in settings. One that is there but
  // unreadable goes to ReadWholeFile, which words the reason.
  if (Look(settings_path) != Presence::kMissing) {
    if (auto problem = ReadWholeFile(settings_path, kMaxTextFileBytes, bytes)) {
      result.errors.push_back(std::move(*problem));
    } else {
      // The current settings go in as the starting values, and problems are added to the errors
      // already found.
      settings = formats::intro::ParseSettings(Text(bytes), settings_path, settings, result.errors);
    }
  }
  intro.title = settings.title;

  const std::string picture_path = dir + "/picture.png";
  if (Look(picture_path) == Presence::kMissing) {
    result.errors.push_back(
        {.file = picture_path, .text = "missing; add the picture (a PNG of any size)"});
  } else {
    ReadPicture(picture_path, settings, intro, result);
  }
  // Done after the picture, which writes its own colours into the same palette.
  for (int c = 0; c < 3; ++c) {
    intro.palette[3 * 32 + c] = settings.text_shade[c];
    intro.palette[3 * 33 + c] = settings.text_face[c];
  }

  formats::intro::CharacterCodes codes{};
  // Stays false when font.txt is bad. The pages are then not parsed, as without the codes their
  // characters could not be judged.
  bool have_codes = false;
  const std::string font_path = dir + "/font.txt";
  if (Look(font_path) == Presence::kMissing) {
    result.notes.push_back(dir + ": no font.txt, the built-in font is used");
  }
  if (Look(font_path) == Presence::kMissing) {
    // The built-in font's character map: A..Z, 1..9, space, '!' and ','.
    const char* map = "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789 !,";
    // A character's code is its place in the map plus one: A is 1, Z 26, '1' 27, '9' 35, space 36,
    // '!' 37 and ',' 38.
    for (int code = 1; map[code - 1] != 0; ++code) {
      codes.Set(static_cast<unsigned char>(map[code - 1]), static_cast<uint8_t>(code));
    }
    // The map has no zero, so '0' shares the code of the letter O, 15.
    codes.Set('0', codes['O']);
    have_codes = true;
  } else if (auto unread = ReadWholeFile(font_path, kMaxTextFileBytes, bytes)) {
    result.errors.push_back(std::move(*unread));
  } else {
    formats::intro::FontSheet sheet;
    if (auto problem = formats::intro::ParseFontSheet(Text(bytes), font_path, sheet,
                                                      formats::intro::FontRules::kAnyFont)) {
      result.errors.push_back(std::move(*problem));
    } else {
      // Glyphs, widths and codes come from one sheet and must be replaced together, since the
      // codes choose among these glyphs.
      intro.font = sheet.font;
      intro.glyph_widths = sheet.widths;
      codes = sheet.codes;
      have_codes = true;
    }
  }

  const std::string pages_path = dir + "/pages.txt";
  if (Look(pages_path) == Presence::kMissing) {
    // Unlike the font, the pages have no built-in fallback: a missing file is an error.
    result.errors.push_back({.file = pages_path, .text = "missing; add the three pages of text"});
  } else if (auto unread = ReadWholeFile(pages_path, kMaxTextFileBytes, bytes)) {
    result.errors.push_back(std::move(*unread));
  } else if (have_codes) {
    for (problem::Problem& problem : formats::intro::ParsePages(Text(bytes), pages_path, codes,
                                                                intro.page_texts, &result.notes)) {
      result.errors.push_back(std::move(problem));
    }
  }

  ReadTune(dir, intro, result);

  // The intro as a whole is checked only when each source was good, so that leftovers of a failed
  // one raise no further problems. What is found here belongs to no single file and is reported
  // for the directory.
  if (result.errors.empty()) {
    for (problem::Problem& problem : formats::intro::CheckIntro(intro)) {
      problem.file = dir;
      result.errors.push_back(std::move(problem));
    }
  }
  // Tested again because CheckIntro may have just added errors.
  if (result.errors.empty()) result.intro = std::move(intro);
  return result;
}

SourcesResult ReadIntroOrSources(const std::string& path) {
  struct stat st {};
  // Whatever is not a regular file goes this way, a path that does not exist too; ReadIntroSources
  // words the problem.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return ReadIntroSources(path);
  SourcesResult result;
  std::vector<uint8_t> bytes;
  if (auto problem = ReadWholeFile(path, formats::intro::kMaxIntroFileBytes, bytes)) {
    result.errors.push_back(std::move(*problem));
    return result;
  }
  // Something must stand before the ending: "a.intro" counts as named, a bare ".intro" does not.
  const bool named = path.size() > 6 && path.compare(path.size() - 6, 6, ".intro") == 0;
  const size_t head = std::min<size_t>(bytes.size(), IntroSignatureBytes);
  // A file named .intro skips the signature test, so that DecodeIntro says what is wrong with it.
  // Another name needs the signature, compared over the bytes there are: a file shorter than it
  // passes if it matches so far, and an empty one passes too, both left to DecodeIntro.
  if (!named && !std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(head),
                            formats::intro::kIntroSignature)) {
    result.errors.push_back({.file = path,
                             .text = "is neither a directory of an intro's sources (retrace-make "
                                     "--init DIR writes one) nor a .intro file"});
    return result;
  }
  formats::intro::DecodedIntro decoded = formats::intro::DecodeIntro(bytes);
  if (!decoded.intro) {
    // The decoder knows only bytes, so the path is added to each problem here.
    for (problem::Problem& problem : decoded.problems) {
      problem.file = path;
      result.errors.push_back(std::move(problem));
    }
    return result;
  }
  result.intro = std::move(decoded.intro);
  result.notes.push_back(path + ": an intro of " + std::to_string(bytes.size()) + " bytes");
  return result;
}

}  // namespace host::intro
