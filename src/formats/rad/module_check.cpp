/*
 * Walks a RAD 1.0 module and reports the first broken rule with its byte offset. Header, optional
 * description, instruments, order list and pattern table are taken in file order, because where
 * one part ends decides where the next begins; the patterns are then reached through the offsets
 * in the table. A template flag chooses at compile time between a bare check and a walk that also
 * gathers facts about the module. The description can also be fetched by itself, without this
 * check.
 */
#include "formats/rad/module_check.h"

#include <algorithm>
#include <type_traits>
#include <vector>

namespace formats::rad {

namespace {

// Module layout facts of RAD 1.0.
constexpr size_t kVersionOffset = 16;
constexpr size_t kFlagsOffset = 17;
constexpr size_t kHeaderBytes = 18;  // signature, version, flags
constexpr uint8_t kVersion10 = 0x10;
// Set in the flags byte when a text ended by a 0 byte stands between the header and the
// instruments.
constexpr uint8_t kFlagsDescription = 0x80;
constexpr size_t kInstrumentRecordBytes = 11;
constexpr int kHighestInstrument = 31;
constexpr int kPatternCount = 32;
constexpr size_t kPatternTableBytes = 2 * kPatternCount;
// In an order entry this bit makes the low seven bits a position in the list: 0x85 jumps to entry
// 5.
constexpr uint8_t kJumpEntry = 0x80;
constexpr int kHighestLine = 63;
constexpr int kHighestChannel = 8;
// The same bit marks the last line of a pattern, in the line byte, and the last record of a line,
// in the channel byte.
constexpr uint8_t kLastRecord = 0x80;

// Takes a size_t, so the value must not be negative. The starting -1 of previous_line never gets
// here, as no line number is that low.
std::string Num(size_t n) {
  return std::to_string(n);
}

std::string Hex(uint8_t v) {
  static const char digits[] = "0123456789ABCDEF";
  return std::string("0x") + digits[v >> 4] + digits[v & 15];
}

// One walk; with kFacts it also keeps what it found (the gate alone keeps nothing).
template <bool kFacts>
class Checker {
 public:
  // Only a view is kept, so the file's bytes must outlive the checker.
  explicit Checker(std::span<const uint8_t> file) : file_(file) {}

  // Complete only after Run has returned no problem. It would not compile for Checker<false>, but
  // a template's member is built only where it is used.
  ModuleFacts& facts() { return facts_; }

  std::optional<problem::Problem> Run() {
    if (file_.size() < kHeaderBytes) {
      return Fail(file_.size(), "truncated header: the file has " + Num(file_.size()) +
                                    " bytes, a module's header takes " + Num(kHeaderBytes));
    }
    if (file_[0] != 'R' || file_[1] != 'A' || file_[2] != 'D' || file_[3] != ' ') {
      return Fail(0, "not a RAD module: the signature does not begin with \"RAD \"");
    }
    if (file_[kVersionOffset] != kVersion10) {
      return Fail(kVersionOffset,
                  "version " + Hex(file_[kVersionOffset]) + ", only 0x10 (RAD 1.0) can be played");
    }
    if constexpr (kFacts) {
      facts_.version = file_[kVersionOffset];
      facts_.flags = file_[kFlagsOffset];
    }
    // The offset of the next unread byte. The instrument and order checks take it by reference and
    // move it to the start of the part that follows.
    size_t at = kHeaderBytes;
    if (file_[kFlagsOffset] & kFlagsDescription) {
      while (at < file_.size() && file_[at] != 0) ++at;
      // Without an end there is no single wrong byte, so the problem points at the description's
      // start.
      if (at == file_.size()) {
        return Fail(kHeaderBytes, "the description has no 0 byte to end it before the file ends");
      }
      // Steps over the 0 byte, on to the first instrument number.
      ++at;
    }
    if (auto problem = CheckInstruments(at)) return problem;
    if (auto problem = CheckOrderList(at)) return problem;
    return CheckPatterns(at);
  }

 private:
  struct NoFacts {};
  std::span<const uint8_t> file_;
  std::vector<uint8_t> orders_;
  // Without facts this is an empty struct that need not take any room. Code that touches the facts
  // must therefore stay behind `if constexpr (kFacts)` or in a member used only with facts.
  [[no_unique_address]] std::conditional_t<kFacts, ModuleFacts, NoFacts> facts_;

  static std::optional<problem::Problem> Fail(size_t offset, std::string what) {
    return problem::Problem{.byte = offset, .text = std::move(what)};
  }
  // Tells whether `count` bytes from `at` lie in the file. It compares with the bytes left instead
  // of adding, since a sum could wrap, and the first test keeps the subtraction from going below
  // 0. In a file of 100 bytes, Has(98, 2) holds and Has(98, 3) does not.
  bool Has(size_t at, size_t count) const {
    return at <= file_.size() && count <= file_.size() - at;
  }

  // Each instrument is a number byte and 11 bytes of data, so the walk moves on by 12 until it
  // meets number 0. Numbers may repeat and come in any order.
  std::optional<problem::Problem> CheckInstruments(size_t& at) {
    for (;;) {
      if (!Has(at, 1)) {
        return Fail(at, "the instrument list runs past the end of the file (no 0 byte ends it)");
      }
      const uint8_t number = file_[at];
      if (number == 0) {
        ++at;
        return std::nullopt;
      }
      if (number > kHighestInstrument) {
        return Fail(at, "instrument number " + Num(number) + " is outside 1..31");
      }
      if (!Has(at + 1, kInstrumentRecordBytes)) {
        return Fail(at, "instrument " + Num(number) + "'s record runs past the end of the file");
      }
      if constexpr (kFacts) facts_.instrument_numbers.push_back(number);
      at += 1 + kInstrumentRecordBytes;
    }
  }

  std::optional<problem::Problem> CheckOrderList(size_t& at) {
    if (!Has(at, 1)) return Fail(at, "the file ends where the order list's length should be");
    const size_t length = file_[at];
    if (length == 0) return Fail(at, "the order list is empty");
    const size_t first = at + 1;
    if (!Has(first, length)) {
      return Fail(at,
                  "the order list of " + Num(length) + " entries runs past the end of the file");
    }
    orders_.assign(file_.begin() + static_cast<std::ptrdiff_t>(first),
                   file_.begin() + static_cast<std::ptrdiff_t>(first + length));
    // The chain check below would accept a leading jump that reaches a pattern, so this rule needs
    // its own test.
    if (orders_[0] & kJumpEntry) {
      return Fail(first, "order list entry 0 is a jump; the list must begin with a pattern");
    }
    // Once this loop has passed, each jump target is inside the list, and the chain walk after it
    // can index without further tests.
    for (size_t i = 0; i < length; ++i) {
      const uint8_t entry = orders_[i];
      if (entry & kJumpEntry) {
        const size_t target = entry & 0x7F;
        if (target >= length) {
          return Fail(first + i, "order list entry " + Num(i) + " jumps to " + Num(target) +
                                     ", past the list's end (" + Num(length) + " entries)");
        }
      } else if (entry >= kPatternCount) {
        return Fail(first + i,
                    "order list entry " + Num(i) + " names pattern " + Num(entry) + ", above 31");
      }
    }
    // Every jump must reach a pattern entry; a chain longer than the list can only be a cycle.
    for (size_t i = 0; i < length; ++i) {
      size_t position = i;
      size_t steps = 0;
      // A list of n entries has at most n jumps, so a chain still on a jump after n + 1 steps is
      // going round. With the entries 0, 0x82, 0x81, a start at entry 1 visits 2, 1, 2, 1 and
      // stops after 4 steps, still on a jump.
      while ((orders_[position] & kJumpEntry) && steps <= length) {
        position = orders_[position] & 0x7F;
        ++steps;
      }
      if (orders_[position] & kJumpEntry) {
        return Fail(first + i, "order list entry " + Num(i) +
                                   " starts a cycle of jumps that reaches no pattern");
      }
    }
    at = first + length;
    if constexpr (kFacts) facts_.orders = orders_;
    return std::nullopt;
  }

  // What the channel record at `at`, inside the file, holds.
  void Count(size_t at, int channel) {
    const uint8_t note_byte = file_[at + 1];
    const uint8_t instrument_effect = file_[at + 2];
    const int effect = instrument_effect & 0x0F;
    // Bit sets: channel 3 sets bit 3, and the effects and notes are kept the same way.
    facts_.channels_used |= 1u << channel;
    facts_.effects_used |= 1u << effect;
    if (note_byte != 0) {
      // The low four bits are the note, so a key off, 15, is recorded as well.
      facts_.notes_used |= 1u << (note_byte & 0x0F);
      // The instrument number has five bits: the highest is bit 7 of the note byte, the other four
      // are the upper half of the next byte. The bytes 0x81 and 0x30 give 16 + 3 = 19.
      facts_.highest_instrument_used = std::max(facts_.highest_instrument_used,
                                                16 * (note_byte >> 7) + (instrument_effect >> 4));
    }
    // The fourth byte can be read here because CheckPattern has already found it inside the file.
    // Repeated parameters are all kept.
    if (effect == 2) facts_.effect2_parameters.push_back(file_[at + 3]);
  }

  std::optional<problem::Problem> CheckPatterns(size_t table) {
    if (!Has(table, kPatternTableBytes)) {
      return Fail(table, "the pattern table runs past the end of the file");
    }
    if constexpr (kFacts) {
      // The end starts just past the table, and CheckPattern moves it on as patterns reach
      // further.
      facts_.end = table + kPatternTableBytes;
      facts_.line_records.assign(kPatternCount, 0);
    }
    for (int pattern = 0; pattern < kPatternCount; ++pattern) {
      const size_t entry = table + 2 * static_cast<size_t>(pattern);
      // The offset is stored low byte first: 0x34 0x12 means 0x1234.
      const size_t offset = file_[entry] | static_cast<size_t>(file_[entry + 1]) << 8;
      if constexpr (kFacts) facts_.pattern_offsets[pattern] = static_cast<uint16_t>(offset);
      // Offset 0 means the pattern has no data. The order list may still name such a pattern.
      if (offset == 0) continue;
      if (offset >= file_.size()) {
        return Fail(entry, "pattern " + Num(pattern) + " begins at offset " + Num(offset) +
                               ", outside the file (" + Num(file_.size()) + " bytes)");
      }
      if (auto problem = CheckPattern(pattern, offset)) return problem;
    }
    return std::nullopt;
  }

  // A pattern is a run of lines, each a line byte followed by channel records of 3 or 4 bytes.
  // Line numbers must rise and stay within 63, so there are at most 64 lines; within a line each
  // record moves `at` forward, so a line that never ends runs into the end of the file and is
  // refused.
  std::optional<problem::Problem> CheckPattern(int pattern, size_t at) {
    const std::string name = "pattern " + Num(pattern);
    int previous_line = -1;
    for (;;) {
      if (!Has(at, 1)) return Fail(at, name + ": its line records run past the end of the file");
      const uint8_t line_byte = file_[at];
      const int line = line_byte & 0x7F;
      if (line > kHighestLine) {
        return Fail(at, name + ": line number " + Num(line) + " is above 63");
      }
      if (line <= previous_line) {
        return Fail(at, name + ": line " + Num(line) + " follows line " + Num(previous_line) +
                            " (lines must increase)");
      }
      previous_line = line;
      if constexpr (kFacts) ++facts_.line_records[static_cast<size_t>(pattern)];
      const std::string where = name + ", line " + Num(line);
      ++at;
      for (;;) {
        // Three bytes are the shortest record; whether there is a fourth is known only once the
        // third has been read.
        if (!Has(at, 3)) {
          return Fail(at, where + ": a channel record runs past the end of the file");
        }
        const uint8_t channel_byte = file_[at];
        const int channel = channel_byte & 0x0F;
        if (channel > kHighestChannel) {
          return Fail(at, where + ": channel " + Num(channel) + " is above 8");
        }
        const int note = file_[at + 1] & 0x0F;
        if (note == 13 || note == 14) {
          return Fail(at + 1, where + ", channel " + Num(channel) + ": note " + Num(note) +
                                  " does not exist (1..12 are notes, 15 is key off)");
        }
        // The low half of the third byte is the effect, and only a nonzero effect has a parameter
        // byte: 0x30 makes a record of 3 bytes, 0x32 one of 4.
        const size_t bytes = (file_[at + 2] & 0x0F) ? 4 : 3;
        if (!Has(at, bytes)) {
          return Fail(at, where + ", channel " + Num(channel) +
                              ": the effect's parameter lies past the end of the file");
        }
        if constexpr (kFacts) Count(at, channel);
        at += bytes;
        if (channel_byte & kLastRecord) break;
      }
      // Takes the larger value, since patterns may lie in any order in the file and a later one
      // can end earlier.
      if constexpr (kFacts) facts_.end = std::max(facts_.end, at);
      if (line_byte & kLastRecord) return std::nullopt;
    }
  }
};

}  // namespace

std::optional<problem::Problem> CheckModule(std::span<const uint8_t> file) {
  return Checker<false>(file).Run();
}

// Works on a file that has not been checked: one too short or without the flag gives an empty
// text, and a description with no 0 byte runs to the end of the file.
std::string ModuleDescription(std::span<const uint8_t> file) {
  if (file.size() <= kHeaderBytes || !(file[kFlagsOffset] & kFlagsDescription)) return "";
  std::string text;
  for (size_t at = kHeaderBytes; at < file.size() && file[at] != 0; ++at) {
    const char c = static_cast<char>(file[at]);
    // The text is shown on a terminal: control codes and non-ASCII bytes become blanks.
    text += (file[at] < 32 || file[at] >= 127) ? ' ' : c;
  }
  return text;
}

// The problem or the facts are moved out of the local objects, so the vectors inside are not
// copied.
std::variant<ModuleFacts, problem::Problem> ReadModule(std::span<const uint8_t> file) {
  Checker<true> checker(file);
  if (std::optional<problem::Problem> problem = checker.Run()) return std::move(*problem);
  return std::move(checker.facts());
}

}  // namespace formats::rad
