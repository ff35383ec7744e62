/*
 * Reads the intro's settings from `key = value` lines and writes them back as text. ParseSettings
 * starts from the defaults, walks the text line by line and hands each value to a small parser for
 * its type. A bad line adds a message with its line number and the walk goes on, so one run
 * reports them all. The result is meant to be used only if no error was added. SettingsText writes
 * the same keys, so a new setting has to be added to both.
 */
#include "host/make/settings_file.h"

#include <charconv>

#include "assets/intro_data.h"
#include "host/console/unicode_text.h"

namespace host::make {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // The carriage return goes too, so a file with CRLF line ends reads the same as one with LF.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// The value without a trailing comment (a '#' outside a string).
std::string_view WithoutComment(std::string_view value) {
  bool in_string = false;
  for (size_t i = 0; i < value.size(); ++i) {
    // Each quote flips the state, which keeps a '#' inside a title: "No # here" # note is cut only
    // at the second '#'.
    if (value[i] == '"') in_string = !in_string;
    if (value[i] == '#' && !in_string) return Trim(value.substr(0, i));
  }
  return value;
}

bool ParseInt(std::string_view s, int& v) {
  s = Trim(s);
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Stopping short of the end means trailing characters: 12x reads as 12 but is refused, as are an
  // empty text and a number too large for an int.
  return ec == std::errc() && end == s.data() + s.size();
}

bool ParseString(std::string_view s, std::string& out) {
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') return false;
  s = s.substr(1, s.size() - 2);
  // There are no escapes, so a quote or backslash inside is refused rather than given a meaning.
  // `out` is left alone on failure.
  if (s.find('"') != std::string_view::npos || s.find('\\') != std::string_view::npos) return false;
  out = std::string(s);
  return true;
}

bool ParseColour(std::string_view s, std::array<uint8_t, 3>& colour) {
  if (s.size() < 2 || s.front() != '[' || s.back() != ']') return false;
  s = s.substr(1, s.size() - 2);
  for (int c = 0; c < 3; ++c) {
    const size_t comma = s.find(',');
    // The first two levels must be followed by a comma and the third must not, so [1, 2] fails at
    // c = 1 and [1, 2, 3, 4] at c = 2.
    if ((c < 2) != (comma != std::string_view::npos)) return false;
    int v = 0;
    if (!ParseInt(s.substr(0, comma), v) || v < 0 || v > 63) return false;
    // Levels are stored as they are read: [1, 2, 99] fails after changing the first two.
    colour[c] = static_cast<uint8_t>(v);
    if (comma != std::string_view::npos) s.remove_prefix(comma + 1);
  }
  return true;
}

}  // namespace

Settings ParseSettings(std::string_view text_bytes, const std::string& name,
                       const Settings& defaults, std::vector<std::string>& errors) {
  // A key that the text leaves out keeps its default; of a key given twice, the later valid value
  // wins.
  Settings settings = defaults;
  std::string utf8, error;
  if (!host::ReadUtf8Text(text_bytes, name, utf8, error)) {
    errors.push_back(error);
    return settings;
  }
  std::string_view text = utf8;
  size_t line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const size_t end = text.find('\n');
    const std::string_view line = Trim(text.substr(0, end));
    // Without a last newline `end` is npos, and npos + 1 would wrap to 0, remove nothing and loop
    // for ever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    const std::string at = name + ":" + std::to_string(line_number) + ": ";
    // The first '=' splits the line, so a title may contain others.
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      errors.push_back(at + "expected 'key = value'");
      continue;
    }
    const std::string key(Trim(line.substr(0, equals)));
    const std::string_view value = WithoutComment(Trim(line.substr(equals + 1)));
    std::string word;
    int number = 0;
    if (key == "title") {
      if (!ParseString(value, settings.title) || settings.title.size() > IntroTitleBytes) {
        errors.push_back(at +
                         "title must be a quoted text of at most 44 characters, e.g. "
                         "title = \"My intro\"");
      }
    } else if (key == "text_shade" || key == "text_face") {
      auto& colour = key == "text_shade" ? settings.text_shade : settings.text_face;
      if (!ParseColour(value, colour)) {
        errors.push_back(at + key +
                         " must be three DAC levels 0..63 (red, green, blue), e.g. [63, 63, 63]");
      }
    } else if (key == "picture_fit") {
      // Read into `word` first, so that a wrong value leaves the placement as it was.
      if (ParseString(value, word) && (word == "fit" || word == "crop")) {
        settings.placement.fit = word == "fit" ? Fit::kFit : Fit::kCrop;
      } else {
        errors.push_back(at +
                         "picture_fit must be \"fit\" (all of the picture in the band) or "
                         "\"crop\" (the band all covered)");
      }
    } else if (key == "picture_x" || key == "picture_y") {
      if (ParseInt(value, number) && number >= 0 && number <= 100) {
        (key == "picture_x" ? settings.placement.horizontal_percent
                            : settings.placement.vertical_percent) = number;
      } else {
        errors.push_back(at + key + " must be 0..100 (0 the start, 50 the middle, 100 the end)");
      }
    } else if (key == "dither") {
      // Compared as bare words: a quoted "true" is an error.
      if (value == "true" || value == "false") {
        settings.dither = value == "true";
      } else {
        errors.push_back(at + "dither must be true or false");
      }
    } else {
      errors.push_back(at + "unknown setting '" + key +
                       "'; the settings are title, text_shade, text_face, picture_fit, picture_x, "
                       "picture_y and dither");
    }
  }
  return settings;
}

// The title goes between the quotes unescaped. One accepted by ParseSettings holds no quote or
// backslash and reads back unchanged; a title from elsewhere must keep to the same rule.
std::string SettingsText(const Settings& s) {
  auto colour = [](const std::array<uint8_t, 3>& c) {
    return "[" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) +
           "]";
  };
  return "# The intro's settings (see README.txt).\n"
         "title = \"" +
         s.title +
         "\"\n"
         "# The text's two colours as 6-bit DAC levels 0..63: its shade (colour 33) and its face\n"
         "# (colour 34).\n"
         "text_shade = " +
         colour(s.text_shade) +
         "\n"
         "text_face = " +
         colour(s.text_face) +
         "\n"
         "# A picture that is not an indexed 320 x 105 image of at most 32 colours is scaled into\n"
         "# the band: \"fit\" shows all of it, \"crop\" covers the band; picture_x and picture_y\n"
         "# (0..100) place it where it does not fill the band. dither = false maps each pixel to\n"
         "# its nearest colour.\n"
         "picture_fit = \"" +
         (s.placement.fit == Fit::kFit ? "fit" : "crop") +
         "\"\n"
         "picture_x = " +
         std::to_string(s.placement.horizontal_percent) +
         "\n"
         "picture_y = " +
         std::to_string(s.placement.vertical_percent) +
         "\n"
         "dither = " +
         (s.dither ? "true" : "false") + "\n";
}

}  // namespace host::make
