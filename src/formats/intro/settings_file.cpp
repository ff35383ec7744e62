/*
 * Turns the text of a settings file into a Settings value, and writes such a text from one.
 * Reading passes through a UTF-8 step and toml++, then a loop gives each key's value to the Reader
 * method that checks it. A method stores a value only after all its checks, so a refused setting
 * keeps its default. The Reader gathers its problems and hands them to the caller's list, sorted
 * by position, when Finish is called.
 */
#include "formats/intro/settings_file.h"

// Results rather than exceptions, and no writers: the page's maker carries this reader too.
#define TOML_EXCEPTIONS 0
// Both macros must be defined before the header is included, as it reads them there.
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

#include <algorithm>

#include "assets/intro_data.h"
#include "host/console/unicode_text.h"
#include "host/console/utf8.h"

namespace formats::intro {

namespace {

// Shown for an unknown key, so it has to list the same keys that ParseSettings compares.
constexpr const char* kSettingNames =
    "title, text_shade, text_face, picture_fit, picture_x, picture_y and dither";

// Supplies the end of messages such as "dither must be true or false, not a string". Dates and
// times share the default branch.
const char* TypeName(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string:
      return "a string";
    case toml::node_type::integer:
      return "a whole number";
    case toml::node_type::floating_point:
      return "a number with a fraction";
    case toml::node_type::boolean:
      return "true or false";
    case toml::node_type::array:
      return "an array";
    case toml::node_type::table:
      return "a table";
    default:
      return "a date or time";
  }
}

// Each setting takes the value it is given or says what it must be; `errors` gets one problem.
class Reader {
 public:
  // Both arguments are kept as references and must outlive the reader.
  Reader(const std::string& name, problem::Problems& errors) : name_(name), errors_(errors) {}

  void Title(const toml::node& node, std::string& title) {
    const auto* text = node.as_string();
    if (!text) return Refuse(node, "title must be a quoted text, e.g. title = \"My intro\"");
    const std::string& value = text->get();
    // The limit counts bytes, not letters. The message spells it out as 44, so it has to change
    // together with IntroTitleBytes.
    if (value.size() > IntroTitleBytes) {
      return Refuse(node, "title is " + std::to_string(value.size()) +
                              " bytes in UTF-8; at most 44 fit (44 letters of ASCII, 22 of "
                              "Greek or Cyrillic)");
    }
    // The loop has no step of its own: NextUtf8 moves `at` past the character it decodes.
    for (size_t at = 0; at < value.size();) {
      char32_t c = 0;
      host::console::NextUtf8(value, at, c);  // TOML strings are UTF-8
      // Refuses the controls below 0x20, DEL, and 0x80 to 0x9F. An escape such as \n in a quoted
      // string has become a real line feed by now and is caught here too.
      if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
        return Refuse(node, "title holds " + host::console::NameCharacter(c) +
                                "; a title is one line of text without control characters");
      }
    }
    title = value;
  }

  void Colour(const toml::node& node, const std::string& key, std::array<uint8_t, 3>& colour) {
    const std::string rule =
        key + " must be three DAC levels 0..63 (red, green, blue), e.g. [63, 63, 63]";
    const auto* array = node.as_array();
    if (!array || array->size() != 3) return Refuse(node, rule + ", not " + TypeName(node));
    // Filled separately, so a bad third level does not leave the caller's colour half changed.
    std::array<uint8_t, 3> value{};
    for (size_t c = 0; c < 3; ++c) {
      const auto* level = (*array)[c].as_integer();
      // The problem is placed at the level itself rather than at the array. A level written 63.0
      // is no integer to toml++ and is refused.
      if (!level || level->get() < 0 || level->get() > 63) return Refuse((*array)[c], rule);
      value[c] = static_cast<uint8_t>(level->get());
    }
    colour = value;
  }

  void Percent(const toml::node& node, const std::string& key, int& percent) {
    const auto* number = node.as_integer();
    // The range is tested on the 64-bit value before it is narrowed, so 4294967296 is refused
    // instead of turning into 0.
    if (!number || number->get() < 0 || number->get() > 100) {
      return Refuse(node, key +
                              " must be a whole number 0..100 (0 the start, 50 the middle, 100 "
                              "the end)");
    }
    percent = static_cast<int>(number->get());
  }

  void Fit(const toml::node& node, intro::Fit& fit) {
    const auto* word = node.as_string();
    // The word must match exactly, so "Crop" is refused.
    if (!word || (word->get() != "fit" && word->get() != "crop")) {
      return Refuse(node,
                    "picture_fit must be \"fit\" (all of the picture in the band) or \"crop\" "
                    "(the band all covered)");
    }
    fit = word->get() == "fit" ? Fit::kFit : Fit::kCrop;
  }

  void Flag(const toml::node& node, const std::string& key, bool& flag) {
    const auto* value = node.as_boolean();
    if (!value) return Refuse(node, key + " must be true or false, not " + TypeName(node));
    flag = value->get();
  }

  // ParseSettings calls this directly where the position is not that of a value: a syntax error or
  // an unknown key.
  void Error(const toml::source_region& where, const std::string& what) {
    found_.push_back(
        {.file = name_, .line = where.begin.line, .column = where.begin.column, .text = what});
  }

  // The errors in the order of the file (the table holds its keys in their own order).
  void Finish() {
    // Lines are compared first, then columns, so 2:8 comes before 5:1. The caller's list gets none
    // of these problems until this runs, so each way out of ParseSettings after an Error has to
    // pass through Finish.
    std::stable_sort(found_.begin(), found_.end(),
                     [](const problem::Problem& a, const problem::Problem& b) {
                       return a.line != b.line ? a.line < b.line : a.column < b.column;
                     });
    for (problem::Problem& f : found_) errors_.push_back(std::move(f));
  }

 private:
  void Refuse(const toml::node& node, const std::string& what) { Error(node.source(), what); }

  const std::string& name_;
  problem::Problems& errors_;
  problem::Problems found_;
};

}  // namespace

// Problems are appended to `errors`, which is not cleared first. The returned settings are
// complete even then, with defaults where nothing was accepted, so the caller has to look at
// `errors` to learn of a failure.
Settings ParseSettings(std::string_view text_bytes, const std::string& name,
                       const Settings& defaults, problem::Problems& errors) {
  Settings settings = defaults;
  std::string text;
  if (auto problem = host::console::ReadUtf8Text(text_bytes, name, text)) {
    errors.push_back(std::move(*problem));
    return settings;
  }
  Reader reader(name, errors);
  const toml::parse_result parsed = toml::parse(text, name);
  // With exceptions off, a syntax error makes the result test as false; the table may be used only
  // after this test.
  if (!parsed) {
    const toml::parse_error& failure = parsed.error();
    reader.Error(failure.source(), std::string(failure.description()) +
                                       "; intro.toml is TOML: key = value lines, e.g. "
                                       "title = \"My intro\"");
    reader.Finish();
    return settings;
  }
  // Only keys present in the file are visited, so the others keep their defaults.
  for (const auto& [key, node] : parsed.table()) {
    const std::string_view k = key.str();
    if (k == "title") {
      reader.Title(node, settings.title);
    } else if (k == "text_shade") {
      reader.Colour(node, "text_shade", settings.text_shade);
    } else if (k == "text_face") {
      reader.Colour(node, "text_face", settings.text_face);
    } else if (k == "picture_fit") {
      reader.Fit(node, settings.placement.fit);
    } else if (k == "picture_x") {
      reader.Percent(node, "picture_x", settings.placement.horizontal_percent);
    } else if (k == "picture_y") {
      reader.Percent(node, "picture_y", settings.placement.vertical_percent);
    } else if (k == "dither") {
      reader.Flag(node, "dither", settings.dither);
    } else {
      // Placed at the key, since it is the name and not the value that is wrong.
      reader.Error(key.source(), "unknown setting " + host::console::QuoteText(k) +
                                     "; the settings are " + kSettingNames);
    }
  }
  reader.Finish();
  return settings;
}

namespace {

// A TOML basic string: a title holds no control characters, so only '"' and '\\' need escapes.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // The title a"b is written as "a\"b", which toml++ reads back as a"b.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

// The text should read back through ParseSettings to the same values, so a new setting needs a
// line here, a branch there and a place in kSettingNames. The title must be one that Reader::Title
// would accept, as control characters are not escaped.
std::string SettingsText(const Settings& s) {
  // to_string takes each level as a number, not as a character: three levels of 63 give [63, 63,
  // 63].
  auto colour = [](const std::array<uint8_t, 3>& c) {
    return "[" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) +
           "]";
  };
  return "# The intro's settings (see README.txt).\n"
         "title = " +
         Quoted(s.title) +
         "\n"
         "# The text's two colours as 6-bit DAC levels 0..63: its shade (colour 33) and its face\n"
         "# (colour 34).\n"
         "text_shade = " +
         colour(s.text_shade) +
         "\n"
         "text_face = " +
         colour(s.text_face) +
         "\n"
         "# A picture that is not an indexed 320 x 105 image of at most 32 colours is scaled into\n"
         "# the band: \"crop\" covers the band and cuts off what lies outside it (a photo's top\n"
         "# and bottom), \"fit\" shows all of it with black beside or above it. picture_x and\n"
         "# picture_y (0..100) say which part is kept, or where it sits. dither = false maps\n"
         "# each pixel to its nearest colour.\n"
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

}  // namespace formats::intro
