// The structure the program's built-in tune must have, down to its byte offsets.
#include <stdexcept>

#include "formats/rad/module_check.h"
#include "formats/radtext/modtext.h"

namespace formats::radtext {

namespace {

// The messages below spell out 2074, 0x06 and the order list as text, so a change to one of these
// constants needs its message changed too.
constexpr size_t kTuneBytes = 2074;
constexpr uint8_t kFlags = 0x06;  // speed 6, 50 Hz ticks, no description
// Pattern 0 begins straight after the pattern table: 18 bytes up to and including the flags, 4
// instruments of 12 bytes, the closing 0, the order length, 6 orders and 64 table bytes make 138.
constexpr int kPatternOffsets[6] = {138, 275, 557, 1077, 1343, 1536};
constexpr int kLineRecords[6] = {23, 33, 64, 35, 28, 64};
constexpr uint8_t kOrders[6] = {0, 3, 2, 4, 1, 5};
// Notes 2, 4, 5, 7, 9, 11, 12 (D E F G A B C: the white keys) and the key off (15).
constexpr uint32_t kNotes = (1u << 2) | (1u << 4) | (1u << 5) | (1u << 7) | (1u << 9) | (1u << 11) |
                            (1u << 12) | (1u << 15);
// Effects 0 (none), 2 (portamento down) and C (set volume).
constexpr uint32_t kEffects = (1u << 0) | (1u << 2) | (1u << 0xC);

}  // namespace

problem::Problems CheckBuiltinTuneStructure(const std::vector<uint8_t>& module) {
  problem::Problems problems;
  // Collects a message and carries on, so one run lists the deviations together.
  auto expect = [&](bool holds, const std::string& message) {
    if (!holds) problems.push_back({.text = message});
  };
  const auto read = rad::ReadModule(module);
  // Without facts there is nothing to compare, so a module the walk refuses yields that one
  // problem alone.
  if (const auto* problem = std::get_if<problem::Problem>(&read)) return {*problem};
  const rad::ModuleFacts& facts = std::get<rad::ModuleFacts>(read);
  expect(module.size() == kTuneBytes,
         "size is " + std::to_string(module.size()) + " bytes, not 2074");
  // The walk itself accepts trailing bytes; this tune may have none.
  expect(facts.end == module.size(), "the structure ends at byte " + std::to_string(facts.end) +
                                         " of " + std::to_string(module.size()));
  expect(facts.version == 0x10, "version is not 0x10");
  expect(facts.flags == kFlags, "flags are " + std::to_string(facts.flags) + ", not 0x06");
  expect(facts.instrument_numbers == std::vector<int>{1, 2, 3, 4},
         "instruments are not 1, 2, 3, 4 in that order");
  expect(facts.orders == std::vector<uint8_t>(kOrders, kOrders + 6),
         "order list is not 0, 3, 2, 4, 1, 5");
  // The whole table is compared: patterns 6 to 31 must have offset 0 and no line records.
  for (int p = 0; p < 32; ++p) {
    const int want_offset = p < 6 ? kPatternOffsets[p] : 0;
    expect(facts.pattern_offsets[p] == want_offset, "pattern " + std::to_string(p) + " at " +
                                                        std::to_string(facts.pattern_offsets[p]) +
                                                        ", not " + std::to_string(want_offset));
    const int want_lines = p < 6 ? kLineRecords[p] : 0;
    expect(facts.line_records[p] == want_lines,
           "pattern " + std::to_string(p) + " has " + std::to_string(facts.line_records[p]) +
               " line records, not " + std::to_string(want_lines));
  }
  expect(facts.channels_used == 0x1FF, "not all nine channels are used");
  expect(facts.notes_used == kNotes, "notes used are not exactly 2 4 5 7 9 11 12 and key off");
  // Effect 0 may be present or absent, but 2 and C must both appear and no other bit may be set.
  expect((facts.effects_used & ~kEffects) == 0 && (facts.effects_used & (1u << 2)) &&
             (facts.effects_used & (1u << 0xC)),
         "effects used are not exactly 2 and C");
  for (uint8_t parameter : facts.effect2_parameters) {
    expect(parameter == 1, "an effect 2 has parameter " + std::to_string(parameter) + ", not 1");
  }
  // Below 16, the instrument number fits the four bits beside the effect, and bit 7 of the note
  // byte stays clear.
  expect(facts.highest_instrument_used < 16, "an instrument number of 16 or more is used");
  return problems;
}

}  // namespace formats::radtext
