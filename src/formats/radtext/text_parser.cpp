// Reads the module notation (see README.md) into a ModuleText, collecting every error with its
// line number instead of stopping at the first.
#include <algorithm>
#include <charconv>
#include <map>

#include "formats/radtext/modtext.h"
#include "host/console/unicode_text.h"

namespace formats::radtext {

namespace {

// Says where a field sits in the 11-byte record. The offset is that of the carrier's byte, the
// modulator's being the next one; max is also the field's bit mask before shifting, so it must be
// one less than a power of two.
struct OperatorField {
  const char* name;
  int record_byte_offset;  // 0 for the 0x20 group, 2 for 0x40, 4 for 0x60, 6 for 0x80, 9 for 0xE0
  int shift;
  int max;
};

// Fields of one operator; the carrier's bytes come first in each pair of the record.
constexpr OperatorField kOperatorFields[] = {
    {"am", 0, 7, 1},    {"vib", 0, 6, 1}, {"egt", 0, 5, 1}, {"ksr", 0, 4, 1},
    {"mult", 0, 0, 15}, {"ksl", 2, 6, 3}, {"tl", 2, 0, 63}, {"ar", 4, 4, 15},
    {"dr", 4, 0, 15},   {"sl", 6, 4, 15}, {"rr", 6, 0, 15}, {"ws", 9, 0, 3},
};

// Words are separated by spaces and tabs. A '#' that begins a word begins a comment to the end of
// the line; a '#' inside a word belongs to it, as the sharp of a note does (C#4).
std::vector<std::string> Tokenize(std::string_view line) {
  // A quoted text becomes one word with its quotes kept, so that Quoted can tell it from a bare
  // word. Only a quote that begins a word does this.
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    if (line[i] == '#') break;
    if (line[i] == '"') {
      const size_t end = line.find('"', i + 1);
      // Without a closing quote the word runs to the end of the line; Quoted refuses it later for
      // lacking one.
      const size_t stop = end == std::string_view::npos ? line.size() : end;
      tokens.push_back(std::string(line.substr(i, stop - i + 1)));
      i = stop + 1;
      continue;
    }
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
    tokens.push_back(std::string(line.substr(i, j - i)));
    i = j;
  }
  return tokens;
}

// A word of the text in a message, its characters outside printable ASCII named.
std::string Q(std::string_view word) {
  return host::console::QuoteText(word);
}

// Takes decimal, or hexadecimal after $ or 0x: 16, $10 and 0x10 are the same. The whole word must
// be used up, so 12x fails, as does a value too large for int. A sign is not refused here;
// Number's range does that.
bool ParseNumber(std::string_view token, int& value) {
  int base = 10;
  if (token.size() > 1 && token[0] == '$') {
    token.remove_prefix(1);
    base = 16;
  } else if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
    token.remove_prefix(2);
    base = 16;
  }
  if (token.empty()) return false;
  auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value, base);
  return error == std::errc() && end == token.data() + token.size();
}

// Holds the state of one reading. Lines feed the module and the map of patterns as they come, and
// Finish adds what can be judged only at the end. Run moves the results out, so a Parser serves
// one text.
class Parser {
 public:
  Parser(std::string_view source_name) : source_name_(source_name) {}

  ParseResult Run(std::string_view bytes) {
    std::string text;
    // Text that can't be read as UTF-8 is refused whole, with that problem alone and no line
    // parsed.
    if (auto problem = host::console::ReadUtf8Text(bytes, source_name_, text)) {
      ParseResult refused;
      refused.errors.push_back(std::move(*problem));
      return refused;
    }
    // Line by line, as getline splits them (a last line without its newline counts).
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string line(text.substr(start, end - start));
      start = end + 1;
      // Counted before parsing, so the first line is 1 and 0 stays free for errors about the whole
      // file.
      ++line_number_;
      ParseLine(Tokenize(line));
    }
    // Must run before the errors are moved out, because it can add some and it also fills in the
    // module's patterns.
    Finish();
    ParseResult result;
    result.errors = std::move(errors_);
    if (result.errors.empty()) result.module = std::move(module_);
    return result;
  }

 private:
  // Tells what a line that begins with no keyword belongs to.
  enum class Section { kHeader, kInstrument, kPattern };

  void Error(const std::string& message) { ErrorAt(line_number_, message); }
  // Line 0: the file as a whole.
  void ErrorAt(int line, const std::string& message) {
    errors_.push_back({.file = source_name_, .line = static_cast<size_t>(line), .text = message});
  }

  // Both bounds are allowed. On failure the error is already recorded and value may have changed,
  // so callers must not use it.
  bool Number(const std::string& token, int low, int high, const char* what, int& value) {
    if (!ParseNumber(token, value) || value < low || value > high) {
      Error(std::string(what) + " must be a number " + std::to_string(low) + ".." +
            std::to_string(high) + ", not " + Q(token));
      return false;
    }
    return true;
  }

  static std::optional<std::string> Quoted(const std::vector<std::string>& tokens) {
    // The size test refuses a lone quote, which would otherwise count as both the opening and the
    // closing one. An empty text in quotes is accepted.
    if (tokens.size() != 2 || tokens[1].size() < 2 || tokens[1].front() != '"' ||
        tokens[1].back() != '"') {
      return std::nullopt;
    }
    return tokens[1].substr(1, tokens[1].size() - 2);
  }

  void ParseLine(const std::vector<std::string>& tokens) {
    if (tokens.empty()) return;
    const std::string& word = tokens[0];
    // Keywords are tried before the section's own lines, so they work anywhere. Signature, speed,
    // slow_timer and description leave the section as it is: an instrument's lines may go on after
    // them.
    if (word == "signature") return ParseSignature(tokens);
    if (word == "speed") {
      int speed = 0;
      if (tokens.size() != 2) return Error("speed takes one number");
      if (Number(tokens[1], 0, 31, "speed", speed)) module_.speed = speed;
      return;
    }
    if (word == "slow_timer") {
      if (tokens.size() == 2 && (tokens[1] == "on" || tokens[1] == "off")) {
        module_.slow_timer = tokens[1] == "on";
      } else {
        Error("slow_timer takes 'on' or 'off'");
      }
      return;
    }
    if (word == "description") {
      auto text = Quoted(tokens);
      if (!text) return Error("description takes one quoted text");
      // The encoder ends the description with a 0, so one inside would cut it short and leave the
      // rest to be read as instruments.
      if (text->find('\0') != std::string::npos) return Error("a description cannot hold a 0 byte");
      module_.description = *text;
      return;
    }
    if (word == "instrument") return StartInstrument(tokens);
    if (word == "order") return ParseOrder(tokens);
    if (word == "pattern") return StartPattern(tokens);
    if (section_ == Section::kInstrument) return ParseInstrumentLine(tokens);
    if (section_ == Section::kPattern) return ParsePatternLine(tokens);
    Error("unknown keyword " + Q(word));
  }

  void ParseSignature(const std::vector<std::string>& tokens) {
    auto text = Quoted(tokens);
    if (!text || text->size() > 16 || text->compare(0, 4, "RAD ") != 0) {
      return Error("signature takes a quoted text of at most 16 characters beginning \"RAD \"");
    }
    module_.signature_tail = text->substr(4);
    // Keeps the tail at 12 characters, since "RAD " and the tail together fill 16.
    module_.signature_tail.resize(12, ' ');
  }

  void StartInstrument(const std::vector<std::string>& tokens) {
    // Set even when the number is bad, so the lines that follow are passed over silently and don't
    // each report an unknown keyword.
    section_ = Section::kInstrument;
    int number = 0;
    if (tokens.size() < 2 || !Number(tokens[1], 1, 31, "instrument number", number)) {
      current_instrument_ = nullptr;
      return;
    }
    module_.instruments.push_back({});
    // Points into the vector, where a push_back may move the elements. Instruments are added only
    // here, and the pointer is set anew each time.
    current_instrument_ = &module_.instruments.back();
    current_instrument_->number = number;
    // Fields the text doesn't mention stay 0.
    current_instrument_->record.fill(0);
    for (size_t i = 2; i < tokens.size(); ++i) {
      current_instrument_->name += (i > 2 ? " " : "") + tokens[i];
    }
  }

  void ParseInstrumentLine(const std::vector<std::string>& tokens) {
    if (!current_instrument_) return;  // the header's error is reported already
    auto& record = current_instrument_->record;
    const std::string& word = tokens[0];
    // Replaces the record, while the field lines change only their own bits, so a field given
    // after hex adjusts it and one given before is lost.
    if (word == "hex") {
      if (tokens.size() != 12) return Error("hex takes the record's 11 bytes");
      for (size_t i = 0; i < 11; ++i) {
        int value = 0;
        // The added $ makes the word hexadecimal without a prefix of its own: 20 means 0x20, and a
        // written $20 is refused.
        if (!ParseNumber("$" + tokens[i + 1], value) || value > 255) {
          return Error(Q(tokens[i + 1]) + " is not a hexadecimal byte");
        }
        record[i] = static_cast<uint8_t>(value);
      }
      return;
    }
    if (word == "channel") {
      for (size_t i = 1; i < tokens.size(); ++i) {
        auto [key, value_text] = SplitField(tokens[i]);
        int value = 0;
        if (key == "feedback") {
          if (Number(value_text, 0, 7, "feedback", value)) {
            // Feedback fills bits 1 to 3 and leaves bit 0 to the connection: 3 is stored as 0x06,
            // or 0x07 with connection=add.
            record[8] = static_cast<uint8_t>((record[8] & 0xF1) | (value << 1));
          }
        } else if (key == "connection") {
          if (value_text == "fm") {
            record[8] &= 0xFE;
          } else if (value_text == "add") {
            record[8] |= 0x01;
          } else {
            Error("connection is 'fm' or 'add'");
          }
        } else {
          Error("unknown channel field " + Q(key) + " (feedback, connection)");
        }
      }
      return;
    }
    if (word == "carrier" || word == "modulator") {
      // The record holds the carrier's byte first in each pair.
      const int which = word == "carrier" ? 0 : 1;
      for (size_t i = 1; i < tokens.size(); ++i) {
        auto [key, value_text] = SplitField(tokens[i]);
        const OperatorField* field = nullptr;
        for (const auto& f : kOperatorFields) {
          if (key == f.name) field = &f;
        }
        if (!field) {
          Error("unknown operator field " + Q(key) +
                " (am vib egt ksr mult ksl tl ar dr sl rr ws)");
          continue;
        }
        int value = 0;
        if (!Number(value_text, 0, field->max, field->name, value)) continue;
        // For modulator ksl=2 the byte is 2 + 1 = 3, the mask 3 << 6 = 0xC0 and the stored bits
        // 0x80; tl in the low six bits is kept. The highest byte reached is 9 + 1 = 10, the
        // record's last.
        uint8_t& byte = record[field->record_byte_offset + which];
        const int mask = field->max << field->shift;
        byte = static_cast<uint8_t>((byte & ~mask) | (value << field->shift));
      }
      return;
    }
    Error("an instrument line begins with carrier, modulator, channel or hex, not " + Q(word));
  }

  static std::pair<std::string, std::string> SplitField(const std::string& token) {
    const size_t eq = token.find('=');
    // A field without '=' gets an empty value, which Number then refuses, so even a switch must be
    // written out, as in am=1.
    if (eq == std::string::npos) return {token, ""};
    return {token.substr(0, eq), token.substr(eq + 1)};
  }

  void ParseOrder(const std::vector<std::string>& tokens) {
    // An order line ends the instrument or pattern before it, so a line of either that follows is
    // an unknown keyword.
    section_ = Section::kHeader;
    // Several order lines add up to one list; errors about the list as a whole are put at the last
    // of them.
    order_line_ = line_number_;
    for (size_t i = 1; i < tokens.size(); ++i) {
      int value = 0;
      if (tokens[i][0] == '>') {
        if (Number(tokens[i].substr(1), 0, 127, "jump position", value)) {
          // Bit 7 tells a jump from a pattern: >3 is stored as 0x83, a plain 3 as 0x03.
          module_.orders.push_back(static_cast<uint8_t>(0x80 | value));
        }
      } else if (Number(tokens[i], 0, 31, "pattern number", value)) {
        module_.orders.push_back(static_cast<uint8_t>(value));
      }
    }
  }

  void StartPattern(const std::vector<std::string>& tokens) {
    section_ = Section::kPattern;
    int number = 0;
    // Cleared before the checks, so that after a bad or repeated header the lines below are
    // ignored and not added to the previous pattern.
    current_pattern_ = -1;
    if (tokens.size() != 2 || !Number(tokens[1], 0, 31, "pattern number", number)) return;
    if (pattern_lines_.count(number)) {
      Error("pattern " + std::to_string(number) + " is written twice");
      return;
    }
    current_pattern_ = number;
    // Creates the entry even if no line follows, so a second header with this number is still
    // caught.
    pattern_lines_[number];
  }

  // LINE CHANNEL NOTE [INSTRUMENT [EFFECT PARAMETER]]
  void ParsePatternLine(const std::vector<std::string>& tokens) {
    if (current_pattern_ < 0) return;
    // Five words are refused because an effect must come with its parameter.
    if (tokens.size() != 3 && tokens.size() != 4 && tokens.size() != 6) {
      return Error("a pattern line is: line channel note [instrument [effect parameter]]");
    }
    int line = 0, channel = 0;
    if (!Number(tokens[0], 0, 63, "line", line)) return;
    if (!Number(tokens[1], 0, 8, "channel", channel)) return;
    ChannelEvent event;
    event.channel = channel;
    event.source_line = line_number_;
    const std::string& note = tokens[2];
    if (note == "...") {
      event.note = 0;
    } else if (note == "---") {
      event.note = 15;
    } else if (!ParseNoteName(note, event.note, event.octave)) {
      return Error(Q(note) + " is not a note (C#1, D-4, .., C-8; --- key off; ... none)");
    }
    // Either placeholder leaves the instrument at 0, which allows an effect without an instrument.
    if (tokens.size() >= 4 && tokens[3] != ".." && tokens[3] != "--") {
      if (!Number(tokens[3], 0, 31, "instrument", event.instrument)) return;
    }
    if (tokens.size() == 6) {
      int effect = 0, parameter = 0;
      // The length test keeps the effect to one digit, 0 to 15, the four bits it has in the
      // record.
      if (!ParseNumber("$" + tokens[4], effect) || tokens[4].size() != 1) {
        return Error("effect is one hexadecimal digit, not " + Q(tokens[4]));
      }
      if (!Number(tokens[5], 0, 255, "parameter", parameter)) return;
      if (effect == 0) return Error("effect 0 takes no parameter; leave both out");
      event.effect = static_cast<uint8_t>(effect);
      event.parameter = static_cast<uint8_t>(parameter);
    }
    if (event.note == 0 && event.instrument != 0) {
      return Error("an instrument without a note is not loaded by the player");
    }
    if (event.note == 0 && event.effect == 0) return Error("the record holds nothing");
    // The map sorts the lines, so the text may give them in any order; channels stay as written. A
    // line gets its entry only after the checks above, so none is left without a channel, which
    // the encoding couldn't express.
    auto& channels = pattern_lines_[current_pattern_][line];
    for (const auto& other : channels) {
      if (other.channel == channel) {
        return Error("channel " + std::to_string(channel) + " is used twice on line " +
                     std::to_string(line) + " (first on line " + std::to_string(other.source_line) +
                     ")");
      }
    }
    channels.push_back(event);
  }

  void Finish() {
    std::map<int, int> seen;
    for (const auto& instrument : module_.instruments) {
      if (seen.count(instrument.number)) {
        ErrorAt(0, "instrument " + std::to_string(instrument.number) + " is defined twice");
      }
      seen[instrument.number] = 1;
    }
    if (module_.orders.empty()) {
      ErrorAt(0, "the order list is missing or empty");
    } else {
      // A jump has seven bits for its position, so 128 entries, 0 to 127, are as many as it can
      // reach.
      if (module_.orders.size() > 128) {
        ErrorAt(order_line_, "the order list holds more than 128 entries");
      }
      if (module_.orders[0] & 0x80) {
        ErrorAt(order_line_, "the first order entry must be a pattern");
      }
      for (uint8_t entry : module_.orders) {
        // Positions count from 0: in a list of three entries >2 is the last valid jump and >3 is
        // an error.
        if ((entry & 0x80) && (entry & 0x7F) >= module_.orders.size()) {
          ErrorAt(order_line_,
                  "jump to >" + std::to_string(entry & 0x7F) + " points past the order list");
        }
      }
    }
    // The map runs in increasing pattern and line order, which is the order ModuleText promises
    // and the encoder writes without sorting.
    for (auto& [number, lines] : pattern_lines_) {
      Pattern pattern;
      pattern.number = number;
      for (auto& [line, channels] : lines) pattern.lines.push_back({line, channels});
      module_.patterns.push_back(std::move(pattern));
    }
  }

  std::string source_name_;
  int line_number_ = 0;
  int order_line_ = 0;
  Section section_ = Section::kHeader;
  Instrument* current_instrument_ = nullptr;
  int current_pattern_ = -1;
  // Pattern number, then line, then that line's channel records.
  std::map<int, std::map<int, std::vector<ChannelEvent>>> pattern_lines_;
  ModuleText module_;
  problem::Problems errors_;
};

}  // namespace

ParseResult ParseModuleText(std::string_view text, std::string_view source_name) {
  return Parser(source_name).Run(text);
}

}  // namespace formats::radtext
