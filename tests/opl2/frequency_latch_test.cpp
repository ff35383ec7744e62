// On the YM3812 a frequency write to channels 0..2 reaches the channel inside the next sample,
// after the channel's modulator (slot c) has run, or through an alias after slot 9 + c; the OPL3
// profile applies every write at the sample boundary, and has holes where the aliases are. Seen
// here through the key: the first sample whose envelope update restarts each operator.
#include <gtest/gtest.h>

#include <vector>

#include "chip_fixture.h"
#include "opl2/layout.h"

namespace opl2 {
namespace {

struct Restarts {
  int modulator = -1;  // -1: not within the samples looked at
  int carrier = -1;
  bool operator==(const Restarts&) const = default;
};

Restarts FirstRestarts(const testing::Writes& writes, int channel, Profile profile) {
  Chip chip = testing::ChipAfter(writes, {.profile = profile});
  const int slots[2] = {ModulatorSlotOfChannel(channel), CarrierSlotOfChannel(channel)};
  Restarts restarts;
  int* firsts[2] = {&restarts.modulator, &restarts.carrier};
  for (int n = 0; n < 4; ++n) {
    EnvelopeState before[2];
    for (int k = 0; k < 2; ++k) before[k] = chip.operators[slots[k]].state;
    testing::Skip(chip, 1);
    for (int k = 0; k < 2; ++k) {
      const bool restarted = before[k] == EnvelopeState::kRelease &&
                             chip.operators[slots[k]].state == EnvelopeState::kAttack;
      if (restarted && *firsts[k] < 0) *firsts[k] = n;
    }
  }
  return restarts;
}

TEST(FrequencyLatch, KeyOnsReachEachSlotInItsTurn) {
  struct Case {
    const char* name;
    testing::Writes writes;  // before sample 0
    int channel;
    Restarts ym3812;
    Restarts opl3;
  };
  const Case cases[] = {
      {"0xB0: the carrier a sample before the modulator", {{0xB0, 0x20}}, 0, {1, 0}, {0, 0}},
      {"0xB2", {{0xB2, 0x20}}, 2, {1, 0}, {0, 0}},
      {"0xB3: both slots after slot 3", {{0xB3, 0x20}}, 3, {0, 0}, {0, 0}},
      {"0xB9: alias of channel 0, after slot 9", {{0xB9, 0x20}}, 0, {1, 1}, {-1, -1}},
      {"0xBB: alias of channel 2", {{0xBB, 0x20}}, 2, {1, 1}, {-1, -1}},
      {"0xBE: channel 0, timed as 0xB0", {{0xBE, 0x20}}, 0, {1, 0}, {-1, -1}},
      {"0xBF: channel 1, timed as 0xB1", {{0xBF, 0x20}}, 1, {1, 0}, {-1, -1}},
      {"0xBC: a hole", {{0xBC, 0x20}}, 0, {-1, -1}, {-1, -1}},
      // Several writes before one sample: the last one to a register is applied.
      {"on and off before one sample", {{0xB0, 0x20}, {0xB0, 0x00}}, 0, {-1, -1}, {-1, -1}},
      // Through two registers, the one applied later in the sample wins, whatever the order in
      // time: the alias's key-on after slot 9 outlasts the direct key-off after slot 0 ...
      {"alias on, then direct off", {{0xB9, 0x20}, {0xB0, 0x00}}, 0, {1, 1}, {-1, -1}},
      // ... and the direct key-on lasts from slot 0 to slot 9: the carrier alone sees it.
      {"direct on, then alias off", {{0xB0, 0x20}, {0xB9, 0x00}}, 0, {-1, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FirstRestarts(c.writes, c.channel, Profile::kYm3812), c.ym3812) << c.name;
    EXPECT_EQ(FirstRestarts(c.writes, c.channel, Profile::kOpl3), c.opl3) << c.name;
  }
}

// The F-number follows the same turns: after one sample the alias's value stands, whichever was
// written first.
TEST(FrequencyLatch, TheWriteAppliedLaterInTheSampleStands) {
  for (const bool alias_first : {false, true}) {
    const testing::Writes direct = {{0xA0, 0x11}};
    const testing::Writes alias = {{0xA9, 0x22}};
    testing::Writes writes = alias_first ? alias : direct;
    writes.push_back(alias_first ? direct.front() : alias.front());
    Chip chip = testing::ChipAfter(writes, {.profile = Profile::kYm3812});
    EXPECT_EQ(chip.channels[0].f_number, 0) << "held until the sample";
    testing::Skip(chip, 1);
    EXPECT_EQ(chip.channels[0].f_number, 0x22) << (alias_first ? "alias first" : "direct first");
  }
}

}  // namespace
}  // namespace opl2
