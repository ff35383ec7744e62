// Whole-chip output for short programs from reset, sample for sample, against values computed with
// the die-level model of the datapath. Each sequence exercises one path end to end.
#include <gtest/gtest.h>

#include <vector>

#include "chip_fixture.h"
#include "opl2/noise.h"

namespace opl2 {
namespace {

using testing::ChipAfter;
using testing::Render;

struct ReferenceCase {
  const char* name;
  testing::Writes writes;
  std::vector<int16_t> expected;
};

class ReferenceSequence : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(ReferenceSequence, MatchesDieLevelModel) {
  const ReferenceCase& c = GetParam();
  Chip chip = ChipAfter(c.writes);
  EXPECT_EQ(Render(chip, c.expected.size()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    FromReset, ReferenceSequence,
    ::testing::Values(
        // Key-on is seen by sample 0's envelope update, so sample 0 is still silent; the instant
        // attack is audible from sample 1 and the phase starts at I, not 0.
        ReferenceCase{"LoneCarrierKeyOnLatency",
                      {{0x20, 0x01},
                       {0x60, 0x00},
                       {0x40, 0x3F},
                       {0x23, 0x21},
                       {0x43, 0x00},
                       {0x63, 0xF0},
                       {0x83, 0x00},
                       {0xC0, 0x00},
                       {0xA0, 0x41},
                       {0xB0, 0x32}},
                      {0, 238, 463, 686, 906, 1126, 1342, 1550, 1760, 1961, 2156, 2344}},
        // F = 0 freezes the phase at 0, where the sine's log ROM still gives +12.
        ReferenceCase{"FrozenPhaseZeroIsTwelve",
                      {{0x20, 0x01},
                       {0x60, 0x00},
                       {0x40, 0x3F},
                       {0x23, 0x21},
                       {0x43, 0x00},
                       {0x63, 0xF0},
                       {0x83, 0x00},
                       {0xC0, 0x00},
                       {0xA0, 0x00},
                       {0xB0, 0x20}},
                      {0, 12, 12, 12, 12, 12, 12, 12}},
        // FB 7, additive, carrier silent: the modulator's self-feedback from its last two outputs.
        ReferenceCase{"FeedbackSeven",
                      {{0x20, 0x21},
                       {0x40, 0x00},
                       {0x60, 0xF0},
                       {0x80, 0x00},
                       {0x23, 0x21},
                       {0x43, 0x3F},
                       {0x63, 0x00},
                       {0xC0, 0x0F},
                       {0xA0, 0x41},
                       {0xB0, 0x32}},
                      {0, 238, 1868, -1031, 4074, -3977, 1893, -1343, 3922, -3945, 2026, -2953,
                       -2813, -3933, 612, 3686}},
        // FM: the carrier hears the modulator's output of the same sample, unscaled.
        ReferenceCase{"FrequencyModulation",
                      {{0x20, 0x21},
                       {0x40, 0x00},
                       {0x60, 0xF0},
                       {0x80, 0x00},
                       {0x23, 0x21},
                       {0x43, 0x00},
                       {0x63, 0xF0},
                       {0x83, 0x00},
                       {0xC0, 0x00},
                       {0xA0, 0x41},
                       {0xB0, 0x32}},
                      {0, 4074, 760, -3861, -1962, 3210, 3082, -1869, -3955, -138, 3838, 2678,
                       -1714, -4085, -1915, 1914}},
        // Bass drum: the lone-carrier sound on channel 6, doubled by the rhythm section.
        ReferenceCase{"BassDrumDoubled",
                      {{0x30, 0x21},
                       {0x50, 0x3F},
                       {0x70, 0x00},
                       {0x33, 0x21},
                       {0x53, 0x00},
                       {0x73, 0xF0},
                       {0x93, 0x00},
                       {0xC6, 0x01},
                       {0xA6, 0x41},
                       {0xB6, 0x12},
                       {0xBD, 0x30}},
                      {0, 476, 926, 1372, 1812, 2252, 2684, 3100}},
        // Top cymbal: a square of +-2896 doubled, plus -1 from each silent drum in its negative
        // half (doubled too).
        ReferenceCase{"TopCymbal",
                      {{0x35, 0x21},
                       {0x55, 0x00},
                       {0x75, 0xF0},
                       {0x95, 0x00},
                       {0xA7, 0x41},
                       {0xB7, 0x12},
                       {0xA8, 0x41},
                       {0xB8, 0x12},
                       {0xBD, 0x22}},
                      {0, -5796, -5796, -5796, -5796, -5796, -5794, -5796, -5796, -5796, -5796,
                       -5796, -5796, -5794, -5796, 5790}},
        // Hi-hat: the noise register's alignment (36 clocks per sample, read at slot 13).
        ReferenceCase{"HiHatWithNoise",
                      {{0x31, 0x21},
                       {0x51, 0x00},
                       {0x71, 0xF0},
                       {0x91, 0x00},
                       {0xA7, 0x41},
                       {0xB7, 0x12},
                       {0xA8, 0x41},
                       {0xB8, 0x12},
                       {0xBD, 0x21}},
                      {0, -7828, 2582, -7828, -7828, -7828, -7828, -7828, -7828, -7828, 2584, -2588,
                       -2588, -2588, -2588, -7826}}),
    [](const auto& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace opl2

namespace opl2 {
namespace {

// The OPL3 clocks the noise register once per slot of both its banks, the YM3812 once per slot.
TEST(Ym3812Profile, NoiseClocksPerSample) {
  for (bool ym3812 : {false, true}) {
    Chip chip = testing::ChipAfter({}, {.profile = ym3812 ? Profile::kYm3812 : Profile::kOpl3});
    testing::Skip(chip, 100);
    EXPECT_EQ(chip.noise, ClockNoise(1, 100 * (ym3812 ? 18 : 36)));
  }
}

}  // namespace
}  // namespace opl2
