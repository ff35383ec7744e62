// Walks the bytes of a RAD 1.0 module, bounded by its size, and sums up what it holds.
#include <stdexcept>
#include <string>

#include "formats/radtext/modtext.h"

namespace modtext {

namespace {

// Borrows the module's bytes without owning them, so they must outlive it.
class Cursor {
 public:
  Cursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // The test comes before the read, so a module cut short ends in an exception and not in a read
  // past its last byte.
  uint8_t At(size_t offset) const {
    if (offset >= size_) {
      throw std::runtime_error("the module ends at byte " + std::to_string(size_) +
                               " inside its structure");
    }
    return data_[offset];
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

// Throws in every case, so the code after a call can rely on the tested condition.
void Fail(const std::string& message) {
  throw std::runtime_error(message);
}

}  // namespace

ModuleFacts ReadModule(const uint8_t* data, size_t size) {
  Cursor bytes(data, size);
  ModuleFacts facts;
  if (bytes.At(0) != 'R' || bytes.At(1) != 'A' || bytes.At(2) != 'D' || bytes.At(3) != ' ') {
    Fail("the signature does not begin \"RAD \"");
  }
  facts.version = bytes.At(16);
  facts.flags = bytes.At(17);
  size_t at = 18;
  if (facts.flags & 0x80) {
    // Leaves the position one past the closing 0, at the first instrument number.
    while (bytes.At(at++) != 0) {
    }
  }
  for (;;) {
    const uint8_t number = bytes.At(at++);
    if (number == 0) break;
    if (number > 31) Fail("instrument number " + std::to_string(number) + " is above 31");
    facts.instrument_numbers.push_back(number);
    // Reading the last of the record's 11 bytes, value unused, proves that the whole record lies
    // inside the module.
    bytes.At(at + 10);
    at += 11;
  }
  const uint8_t length = bytes.At(at++);
  for (uint8_t i = 0; i < length; ++i) facts.orders.push_back(bytes.At(at++));
  for (int p = 0; p < 32; ++p) {
    // Offsets are stored low byte first: 8A 00 is 138.
    facts.pattern_offsets[p] = static_cast<uint16_t>(bytes.At(at) | (bytes.At(at + 1) << 8));
    at += 2;
  }
  // The structure reaches at least past the table, even when no pattern has an offset.
  facts.end = at;
  facts.line_records.assign(32, 0);
  for (int p = 0; p < 32; ++p) {
    size_t pos = facts.pattern_offsets[p];
    if (pos == 0) continue;
    int previous_line = -1;
    for (;;) {
      const uint8_t line_byte = bytes.At(pos++);
      const int line = line_byte & 0x7F;
      if (line > 63 || line <= previous_line) {
        Fail("pattern " + std::to_string(p) + ": line " + std::to_string(line) + " out of order");
      }
      previous_line = line;
      ++facts.line_records[p];
      for (;;) {
        const uint8_t channel_byte = bytes.At(pos);
        const uint8_t note_byte = bytes.At(pos + 1);
        const uint8_t instrument_effect = bytes.At(pos + 2);
        const uint8_t effect = instrument_effect & 0x0F;
        const int channel = channel_byte & 0x0F;
        // Bits 4 to 6 must be clear here; bit 7 only marks the line's last channel.
        if (channel > 8 || (channel_byte & 0x70)) {
          Fail("pattern " + std::to_string(p) + ": bad channel byte");
        }
        facts.channels_used |= 1u << channel;
        const int note = note_byte & 0x0F;
        if (note_byte != 0) {
          if (note == 0 || note == 13 || note == 14) {
            Fail("pattern " + std::to_string(p) + ": note " + std::to_string(note));
          }
          facts.notes_used |= 1u << note;
          // The number's fifth bit is bit 7 of the note byte: 0xC9 followed by 0x10 gives 16 + 1 =
          // 17. A record whose note byte is 0 doesn't count towards the highest instrument.
          const int instrument = 16 * (note_byte >> 7) + (instrument_effect >> 4);
          if (instrument > facts.highest_instrument_used) {
            facts.highest_instrument_used = instrument;
          }
        }
        facts.effects_used |= 1u << effect;
        // The parameter byte exists only after an effect other than 0, so the step to the next
        // record is four bytes or three.
        if (effect != 0) {
          if (effect == 2) facts.effect2_parameters.push_back(bytes.At(pos + 3));
          pos += 4;
        } else {
          pos += 3;
        }
        if (channel_byte & 0x80) break;
      }
      // Patterns may lie in any order in the file, so the end is the furthest point reached, not
      // that of the last pattern walked.
      if (pos > facts.end) facts.end = pos;
      if (line_byte & 0x80) break;
    }
  }
  return facts;
}

}  // namespace modtext
