// A readable text notation for RAD 1.0 modules, its encoder, and a reader that summarises the
// bytes of a module (for checks of a module's structure).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "problem/problem.h"

namespace formats::radtext {

// --- the module as the notation describes it ------------------------------------------------

struct Instrument {
  int number = 0;                  // 1..31
  std::string name;                // for the reader only; not stored in the module
  std::array<uint8_t, 11> record;  // register bytes in the module's record order
};

struct ChannelEvent {
  int channel = 0;     // 0..8
  uint8_t note = 0;    // 0 none, 1..12, 15 key off
  uint8_t octave = 0;  // 0..7
  int instrument = 0;  // 0 none, 1..31
  uint8_t effect = 0;  // 0..15
  uint8_t parameter = 0;
  int source_line = 0;  // line of the text it came from
};

struct LineEvents {
  int line = 0;  // 0..63
  std::vector<ChannelEvent> channels;
};

struct Pattern {
  int number = 0;                 // 0..31
  std::vector<LineEvents> lines;  // in increasing line order
};

struct ModuleText {
  std::string signature_tail = "            ";  // bytes 4..15 of the signature
  int speed = 6;                                // 0..31 ticks per line
  bool slow_timer = false;
  std::optional<std::string> description;
  std::vector<Instrument> instruments;  // in the order written
  std::vector<uint8_t> orders;          // pattern numbers, or 0x80 | position for a jump
  std::vector<Pattern> patterns;        // in increasing number order
};

struct ParseResult {
  std::optional<ModuleText> module;  // set when `errors` is empty
  problem::Problems errors;          // in the file `source_name`, most at a line
};

ParseResult ParseModuleText(std::string_view text, std::string_view source_name = "module");

// --- encoding ------------------------------------------------------------------------------

struct PatternLayout {
  int number = 0;
  size_t offset = 0;  // from the module's first byte
  size_t bytes = 0;
  int line_records = 0;
  int channel_records = 0;
};

struct Encoded {
  std::vector<uint8_t> bytes;
  std::vector<PatternLayout> patterns;
};

// The module's bytes in `encoded`, or the problem (without a file name) when its patterns would
// reach past the 16-bit offsets of the pattern table.
std::optional<problem::Problem> EncodeModule(const ModuleText& module, Encoded& encoded);

// Parses and encodes a text known to be right, such as a test's fixture: a text with problems is a
// mistake of its author, thrown as std::runtime_error with every problem, one a line. A text
// from outside goes through ParseModuleText and EncodeModule, which say what is wrong.
Encoded EncodeModuleText(std::string_view text, std::string_view source_name = "module");

// --- reading the bytes back ------------------------------------------------------------------

// The built-in tune's required structure: one problem (without a file name) per deviation, none
// when it fits.
problem::Problems CheckBuiltinTuneStructure(const std::vector<uint8_t>& module);

// --- note names ------------------------------------------------------------------------------

// RAD note numbers 1..11 are C#..B of the block's octave and 12 is the C above it, so a C is
// note 12 of the octave below: "C-5" is note 12 in octave 4. Returns false for an unknown name or
// a note the format cannot hold (C-0, anything above C-8).
bool ParseNoteName(std::string_view name, uint8_t& note, uint8_t& octave);
std::string NoteName(uint8_t note, uint8_t octave);

}  // namespace formats::radtext
