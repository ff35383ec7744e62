#include "host/intro/intro_sources.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "formats/intro/asset_error.h"
#include "formats/intro/font_reader.h"
#include "formats/intro/pages_reader.h"
#include "formats/intro/picture_input.h"
#include "formats/intro/picture_quantise.h"
#include "formats/intro/picture_reader.h"
#include "formats/intro/png_files.h"
#include "formats/rad/module_check.h"
#include "formats/radtext/modtext.h"
#include "host/intro/intro_block.h"

namespace host::intro {

namespace {

constexpr size_t kMaxTextFileBytes = 1u << 20;
constexpr size_t kMaxModuleBytes = 65535;  // the intro's header counts the tune in 16 bits
constexpr int kPictureColours = 32;

enum class Presence { kMissing, kFile, kUnreadable };

Presence Look(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0)
    return errno == ENOENT ? Presence::kMissing : Presence::kUnreadable;
  return S_ISREG(st.st_mode) ? Presence::kFile : Presence::kUnreadable;
}

void AddLines(std::vector<std::string>& errors, const std::string& lines) {
  size_t start = 0;
  while (start <= lines.size()) {
    const size_t end = lines.find('\n', start);
    errors.push_back(lines.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

std::string Text(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// An indexed 320 x 105 picture whose pixels keep to 0..32 with entry 0 black is used as it is.
bool ReadExactPicture(const std::string& path, formats::intro::Intro& intro, std::string& note) {
  try {
    const formats::intro::IndexedImage image = formats::intro::ReadIndexedPng(path);
    if (image.palette.empty() || image.palette[0].red != 0 || image.palette[0].green != 0 ||
        image.palette[0].blue != 0) {
      return false;
    }
    intro.picture =
        formats::intro::PictureFromImage(image, path, formats::intro::PictureRules::kAnyPicture);
    int used = 0;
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
  } catch (const formats::intro::AssetError&) {
    return false;
  }
}

void ReadPicture(const std::string& path, const formats::intro::Settings& settings,
                 formats::intro::Intro& intro, SourcesResult& result) {
  std::vector<uint8_t> file;
  std::string error;
  if (!ReadWholeFile(path, formats::intro::kMaxPictureFileBytes, file, error)) {
    result.errors.push_back(error);
    return;
  }
  formats::intro::PngFacts facts;
  if (!formats::intro::ReadPngFacts(file, facts, error)) {
    result.errors.push_back(path + ": " + error + "; give a PNG image (any size and colour type)");
    return;
  }
  if (facts.animated) {
    result.notes.push_back(path +
                           ": an animated PNG; its still image is used (the first frame, "
                           "for most), as the intro shows one picture");
  }
  std::string note;
  if (facts.indexed && facts.width == formats::intro::kBandWidth &&
      facts.height == formats::intro::kBandHeight && ReadExactPicture(path, intro, note)) {
    result.notes.push_back(note);
    return;
  }
  formats::intro::RgbaImage image;
  if (!formats::intro::DecodePng(file, image, error)) {
    result.errors.push_back(path + ": " + error);
    return;
  }
  file = {};
  const formats::intro::PlacedPicture placed =
      formats::intro::PlaceInBand(image, settings.placement);
  formats::intro::QuantisedPicture quantised;
  if (!formats::intro::QuantisePicture(placed.band, settings.dither, quantised, error)) {
    result.errors.push_back(path + ": " + error);
    return;
  }
  intro.picture = quantised.pixels;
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

void ReadTune(const std::string& dir, formats::intro::Intro& intro, SourcesResult& result) {
  const std::string text_path = dir + "/tune.radtext";
  const std::string module_path = dir + "/tune.rad";
  const Presence text = Look(text_path), module = Look(module_path);
  std::vector<uint8_t> from_text, from_module;
  std::string error;
  bool text_ok = false, module_ok = false;
  if (text == Presence::kUnreadable || module == Presence::kUnreadable) {
    result.errors.push_back((text == Presence::kUnreadable ? text_path : module_path) +
                            ": cannot be read; make it a readable file");
    return;
  }
  if (text == Presence::kMissing && module == Presence::kMissing) {
    result.errors.push_back(dir +
                            ": has no tune; add tune.radtext (the text notation) or "
                            "tune.rad (a RAD 1.0 module)");
    return;
  }
  if (text == Presence::kFile) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(text_path, kMaxTextFileBytes, bytes, error)) {
      result.errors.push_back(error);
      return;
    }
    formats::radtext::ParseResult parsed =
        formats::radtext::ParseModuleText(Text(bytes), text_path);
    for (const std::string& e : parsed.errors) result.errors.push_back(e);
    if (parsed.module) {
      from_text = formats::radtext::EncodeModule(*parsed.module).bytes;
      text_ok = true;
    }
  }
  if (module == Presence::kFile) {
    if (!ReadWholeFile(module_path, kMaxModuleBytes, from_module, error)) {
      result.errors.push_back(module_path + ": " +
                              (error.find("larger") != std::string::npos
                                   ? "is larger than 65,535 bytes, the most an intro holds"
                                   : error.substr(module_path.size() + 2)));
      return;
    }
    if (const auto problem = formats::rad::CheckModule(from_module)) {
      result.errors.push_back(module_path + ": byte " + std::to_string(problem->offset) + ": " +
                              problem->what + "; the tune must be a RAD 1.0 module");
      return;
    }
    module_ok = true;
  }
  if (text_ok && module_ok && from_text != from_module) {
    result.errors.push_back(module_path +
                            ": holds another tune than tune.radtext; keep only the "
                            "one you want (or write tune.rad with radtext)");
    return;
  }
  const std::vector<uint8_t>& tune = text_ok ? from_text : from_module;
  if (!text_ok && !module_ok) return;
  if (tune.size() > kMaxModuleBytes) {
    result.errors.push_back(text_path + ": encodes to " + std::to_string(tune.size()) +
                            " bytes; an intro's tune holds at most 65,535");
    return;
  }
  if (const auto problem = formats::rad::CheckModule(tune)) {
    result.errors.push_back(text_path + ": the encoded module, byte " +
                            std::to_string(problem->offset) + ": " + problem->what);
    return;
  }
  intro.tune = tune;
  result.notes.push_back((text_ok ? text_path : module_path) + ": a RAD 1.0 module of " +
                         std::to_string(tune.size()) + " bytes");
}

}  // namespace

// Plain stdio rather than streams, which would bring the locale machinery into the page's maker.
bool ReadWholeFile(const std::string& path, size_t limit, std::vector<uint8_t>& bytes,
                   std::string& error) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) {
    error = path + ": cannot be read (" + std::strerror(errno) + ")";
    return false;
  }
  bytes.clear();
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
    bytes.insert(bytes.end(), buffer, buffer + n);
    if (bytes.size() > limit) {
      std::fclose(in);
      error = path + ": is larger than " + std::to_string(limit) + " bytes, the most read";
      bytes.clear();
      return false;
    }
  }
  const bool failed = std::ferror(in) != 0;
  const int failure = errno;
  std::fclose(in);
  if (failed) {
    error = path + ": cannot be read (" + std::strerror(failure) + ")";
    return false;
  }
  return true;
}

formats::intro::Settings BuiltinSettings() {
  const formats::intro::Intro builtin = intro::BuiltinIntro();
  formats::intro::Settings settings;
  settings.title = builtin.title;
  for (int c = 0; c < 3; ++c) {
    settings.text_shade[c] = builtin.palette[3 * 32 + c];
    settings.text_face[c] = builtin.palette[3 * 33 + c];
  }
  return settings;
}

SourcesResult ReadIntroSources(const std::string& dir) {
  SourcesResult result;
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    result.errors.push_back(dir +
                            ": is not a directory; give the directory of an intro's sources "
                            "(retrace-make --init DIR writes one)");
    return result;
  }
  if (DIR* listing = opendir(dir.c_str())) {
    closedir(listing);
  } else {
    result.errors.push_back(dir + ": cannot be read (" + std::strerror(errno) +
                            "); make the directory readable");
    return result;
  }
  const formats::intro::Intro builtin = intro::BuiltinIntro();
  formats::intro::Intro intro = builtin;

  formats::intro::Settings settings = BuiltinSettings();
  const std::string settings_path = dir + "/intro.toml";
  std::vector<uint8_t> bytes;
  std::string error;
  if (Look(settings_path) != Presence::kMissing) {
    if (!ReadWholeFile(settings_path, kMaxTextFileBytes, bytes, error)) {
      result.errors.push_back(error);
    } else {
      settings = formats::intro::ParseSettings(Text(bytes), settings_path, settings, result.errors);
    }
  }
  intro.title = settings.title;

  const std::string picture_path = dir + "/picture.png";
  if (Look(picture_path) == Presence::kMissing) {
    result.errors.push_back(picture_path + ": missing; add the picture (a PNG of any size)");
  } else {
    ReadPicture(picture_path, settings, intro, result);
  }
  for (int c = 0; c < 3; ++c) {
    intro.palette[3 * 32 + c] = settings.text_shade[c];
    intro.palette[3 * 33 + c] = settings.text_face[c];
  }

  formats::intro::CharacterCodes codes{};
  bool have_codes = false;
  const std::string font_path = dir + "/font.txt";
  if (Look(font_path) == Presence::kMissing) {
    result.notes.push_back(dir + ": no font.txt, the built-in font is used");
  }
  try {
    if (Look(font_path) == Presence::kMissing) {
      // The built-in font's character map: A..Z, 1..9, space, '!' and ','.
      const char* map = "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789 !,";
      for (int code = 1; map[code - 1] != 0; ++code) {
        codes.Set(static_cast<unsigned char>(map[code - 1]), static_cast<uint8_t>(code));
      }
      codes.Set('0', codes['O']);
      have_codes = true;
    } else if (!ReadWholeFile(font_path, kMaxTextFileBytes, bytes, error)) {
      result.errors.push_back(error);
    } else {
      const formats::intro::FontSheet sheet = formats::intro::ParseFontSheet(
          Text(bytes), font_path, formats::intro::FontRules::kAnyFont);
      intro.font = sheet.font;
      intro.glyph_widths = sheet.widths;
      codes = sheet.codes;
      have_codes = true;
    }
  } catch (const formats::intro::AssetError& e) {
    AddLines(result.errors, e.what());
  }

  const std::string pages_path = dir + "/pages.txt";
  if (Look(pages_path) == Presence::kMissing) {
    result.errors.push_back(pages_path + ": missing; add the three pages of text");
  } else if (!ReadWholeFile(pages_path, kMaxTextFileBytes, bytes, error)) {
    result.errors.push_back(error);
  } else if (have_codes) {
    try {
      intro.page_texts = formats::intro::ParsePages(Text(bytes), pages_path, codes, &result.notes);
    } catch (const formats::intro::AssetError& e) {
      AddLines(result.errors, e.what());
    }
  }

  ReadTune(dir, intro, result);

  if (result.errors.empty()) {
    for (const std::string& problem : formats::intro::CheckIntro(intro)) {
      result.errors.push_back(dir + ": " + problem);
    }
  }
  if (result.errors.empty()) result.intro = std::move(intro);
  return result;
}

SourcesResult ReadIntroOrSources(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return ReadIntroSources(path);
  SourcesResult result;
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadWholeFile(path, formats::intro::kMaxIntroFileBytes, bytes, error)) {
    result.errors.push_back(error);
    return result;
  }
  const bool named = path.size() > 6 && path.compare(path.size() - 6, 6, ".intro") == 0;
  const size_t head = std::min<size_t>(bytes.size(), IntroSignatureBytes);
  if (!named && !std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(head),
                            formats::intro::kIntroSignature)) {
    result.errors.push_back(path +
                            ": is neither a directory of an intro's sources (retrace-make --init "
                            "DIR writes one) nor a .intro file");
    return result;
  }
  formats::intro::DecodedIntro decoded = formats::intro::DecodeIntro(bytes);
  if (!decoded.intro) {
    for (const std::string& problem : decoded.problems)
      result.errors.push_back(path + ": " + problem);
    return result;
  }
  result.intro = std::move(decoded.intro);
  result.notes.push_back(path + ": an intro of " + std::to_string(bytes.size()) + " bytes");
  return result;
}

}  // namespace host::intro
