// Tremolo: a 210-step triangle of 64-sample steps that only ever adds attenuation.
#include <gtest/gtest.h>

#include <algorithm>

#include "chip_fixture.h"

namespace opl2 {
namespace {

using testing::PeaksOf;
using testing::Render;

TEST(Tremolo, TriangleValuesPeriodAndDepth) {
  for (bool deep : {true, false}) {
    Chip chip;
    Reset(chip, testing::kOpl3);
    if (deep) WriteRegister(chip, 0xBD, 0x80);
    std::vector<int> values;
    for (int n = 0; n < 2 * 13440; ++n) {
      values.push_back(chip.tremolo);  // TREM used by sample n
      testing::Skip(chip, 1);
    }
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(*std::max_element(values.begin(), values.end()), deep ? 26 : 6);
    for (int n = 0; n < 13440; ++n) ASSERT_EQ(values[n], values[n + 13440]) << n;
    // Constant over each 64-sample step; maximum around step 105.
    for (int n = 0; n < 13440; ++n) ASSERT_EQ(values[n], values[n - n % 64]) << n;
    EXPECT_EQ(values[105 * 64], deep ? 26 : 6);
    EXPECT_EQ(values[104 * 64], deep ? 26 : 6);
    EXPECT_EQ(values[209 * 64], 0);
  }
}

TEST(Tremolo, PeakAtMaximumDepth) {
  // F = 0x200 at block 5 steps the phase by exactly 16, so each 64-sample window sees the peak.
  for (const auto& [bd, peak] : {std::pair<uint8_t, int>{0x80, 2326}, {0x00, 3588}}) {
    Chip chip = testing::LoneCarrier(0x200, 5);
    WriteRegister(chip, 0x23, 0xA1);  // AM on
    WriteRegister(chip, 0xBD, bd);
    testing::Skip(chip, 105 * 64);
    EXPECT_EQ(PeaksOf(Render(chip, 64)).high, peak);
    testing::Skip(chip, 104 * 64);  // the next period's first step: TREM = 0
    EXPECT_EQ(PeaksOf(Render(chip, 64)).high, 4084);
  }
}

TEST(Tremolo, DepthChangeTakesEffectOneSampleLate) {
  Chip chip;
  Reset(chip, testing::kOpl3);
  testing::Skip(chip, 105 * 64);
  EXPECT_EQ(chip.tremolo, 6);
  WriteRegister(chip, 0xBD, 0x80);
  EXPECT_EQ(chip.tremolo, 6);  // the value for the next sample was formed with the old depth
  testing::Skip(chip, 1);
  EXPECT_EQ(chip.tremolo, 26);
}

TEST(Tremolo, OnlyOperatorsWithAmAreAffected) {
  Chip chip = testing::LoneCarrier(0x200, 5);
  WriteRegister(chip, 0xBD, 0x80);
  testing::Skip(chip, 105 * 64);
  EXPECT_EQ(PeaksOf(Render(chip, 64)).high, 4084);
}

}  // namespace
}  // namespace opl2
