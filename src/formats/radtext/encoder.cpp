// Lays a ModuleText out as RAD 1.0 bytes: header, instruments, order list, pattern table, then
// the patterns in increasing number order.
#include <stdexcept>

#include "formats/radtext/modtext.h"

namespace formats::radtext {

namespace {

// Stores the low byte first: 0x0114 becomes 14 01. Both bytes must exist already, and higher bits
// of the value are dropped, so the caller checks the range first.
void Put16(std::vector<uint8_t>& bytes, size_t at, size_t value) {
  bytes[at] = static_cast<uint8_t>(value & 0xFF);
  bytes[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

std::optional<problem::Problem> EncodeModule(const ModuleText& module, Encoded& out) {
  out = {};
  std::vector<uint8_t>& bytes = out.bytes;
  // Cutting the tail to 12 and padding with spaces below gives exactly 16 bytes for any tail,
  // which keeps the version at byte 16 and the flags at byte 17.
  const std::string signature = "RAD " + module.signature_tail.substr(0, 12);
  bytes.assign(signature.begin(), signature.end());
  bytes.resize(16, ' ');
  bytes.push_back(0x10);
  uint8_t flags = static_cast<uint8_t>(module.speed & 0x1F);
  if (module.slow_timer) flags |= 0x40;
  if (module.description) flags |= 0x80;
  bytes.push_back(flags);
  if (module.description) {
    bytes.insert(bytes.end(), module.description->begin(), module.description->end());
    // A reader stops at the first 0, so the text itself must not hold one; the parser refuses such
    // a description.
    bytes.push_back(0);
  }
  for (const auto& instrument : module.instruments) {
    bytes.push_back(static_cast<uint8_t>(instrument.number));
    bytes.insert(bytes.end(), instrument.record.begin(), instrument.record.end());
  }
  // Number 0 ends the instrument list, which is why an instrument can't be numbered 0.
  bytes.push_back(0);
  // The length is one byte, so 256 orders would be written as 0; the parser's limit of 128 keeps
  // clear of that.
  bytes.push_back(static_cast<uint8_t>(module.orders.size()));
  bytes.insert(bytes.end(), module.orders.begin(), module.orders.end());
  const size_t pattern_table = bytes.size();
  // The table is reserved as zeros first, since a pattern's offset is known only when its turn
  // comes.
  bytes.resize(bytes.size() + 64, 0);

  for (const auto& pattern : module.patterns) {
    if (pattern.lines.empty()) continue;  // the format's empty pattern is a table entry of 0
    PatternLayout layout;
    layout.number = pattern.number;
    layout.offset = bytes.size();
    // The pattern table's offsets are 16-bit.
    if (layout.offset > 0xFFFF) {
      out = {};
      return problem::Problem{.text = "the module grows past 64 KiB"};
    }
    Put16(bytes, pattern_table + 2 * static_cast<size_t>(pattern.number), layout.offset);
    for (size_t l = 0; l < pattern.lines.size(); ++l) {
      const LineEvents& line = pattern.lines[l];
      const bool last_line = l + 1 == pattern.lines.size();
      bytes.push_back(static_cast<uint8_t>(line.line | (last_line ? 0x80 : 0)));
      ++layout.line_records;
      for (size_t c = 0; c < line.channels.size(); ++c) {
        const ChannelEvent& event = line.channels[c];
        const bool last_channel = c + 1 == line.channels.size();
        bytes.push_back(static_cast<uint8_t>(event.channel | (last_channel ? 0x80 : 0)));
        uint8_t note_byte = 0;
        // Without a note the whole byte stays 0, so an octave or an instrument's fifth bit is not
        // written.
        if (event.note != 0) {
          // Note 9, octave 4, instrument 17 gives 0x09 | 0x40 | 0x80 = 0xC9; the instrument's low
          // four bits, here 1, go in the next byte above the effect.
          note_byte = static_cast<uint8_t>(event.note | (event.octave << 4) |
                                           ((event.instrument & 0x10) << 3));
        }
        bytes.push_back(note_byte);
        bytes.push_back(static_cast<uint8_t>(((event.instrument & 0x0F) << 4) | event.effect));
        // A reader takes the parameter's presence from the effect, so a record is three bytes with
        // effect 0 and four otherwise.
        if (event.effect != 0) bytes.push_back(event.parameter);
        ++layout.channel_records;
      }
    }
    layout.bytes = bytes.size() - layout.offset;
    out.patterns.push_back(layout);
  }
  return std::nullopt;
}

Encoded EncodeModuleText(std::string_view text, std::string_view source_name) {
  ParseResult parsed = ParseModuleText(text, source_name);
  Encoded encoded;
  if (!parsed.module) throw std::runtime_error(problem::DescribeAll(parsed.errors));
  if (auto problem = EncodeModule(*parsed.module, encoded)) {
    problem->file = source_name;
    throw std::runtime_error(problem::Describe(*problem));
  }
  return encoded;
}

}  // namespace formats::radtext
