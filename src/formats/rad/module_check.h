// The one bounded walk of a RAD 1.0 module's bytes: the gate between a module file from outside
// and the player, and the facts the notation's checks read. The player reads a module in place and
// is never told its length, so every structural fact it relies on is proved here first, with the
// file's length bounding every read.
//
// What the format leaves open but the player reacts to in a defined way is accepted: a note byte
// with an octave or an instrument but note 0 (the player strikes no note), bits 4-6 of a channel
// byte (the player reads bits 0-3), an undefined instrument, trailing bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "problem/problem.h"

namespace formats::rad {

// What a module holds, as the walk found it.
struct ModuleFacts {
  uint8_t version = 0;
  uint8_t flags = 0;
  std::vector<int> instrument_numbers;  // in the order of the records
  std::vector<uint8_t> orders;
  uint16_t pattern_offsets[32] = {};
  std::vector<int> line_records;  // per pattern 0..31, 0 for an empty one
  uint32_t channels_used = 0;     // bit c: channel c has a record
  uint32_t notes_used = 0;        // bit n: note n appears in a note byte that is not 0
  uint32_t effects_used = 0;      // bit e: effect e appears
  std::vector<uint8_t> effect2_parameters;
  int highest_instrument_used = 0;  // of the records whose note byte is not 0
  size_t end = 0;                   // one past the last byte the structure reaches
};

// Walks the file from its start: its facts, or the first problem found (none when the player can
// play it without reading outside it): the byte where it shows and one line, without a file name
// (the caller names the file).
std::variant<ModuleFacts, problem::Problem> ReadModule(std::span<const uint8_t> file);

// ReadModule's problem alone.
std::optional<problem::Problem> CheckModule(std::span<const uint8_t> file);

// The description text of a module that passed CheckModule (empty when it has none).
std::string ModuleDescription(std::span<const uint8_t> file);

}  // namespace formats::rad
