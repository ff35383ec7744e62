// The longest run each sound output holds, and durations in words.
#include "host/sound/output_limits.h"

#include <gtest/gtest.h>

namespace {

TEST(OutputLimits, TheLongestRunsInWords) {
  EXPECT_EQ(host::sound::DurationInWords(host::sound::WavLimitNs(48000)), "12 h 25 min 39 s");
  EXPECT_EQ(host::sound::DurationInWords(host::sound::VgmLimitNs()), "27 h 3 min 11 s");
  EXPECT_EQ(host::sound::DurationInWords(4'500'000'000), "4.5 s");
  EXPECT_EQ(host::sound::DurationInWords(125'000'000'000), "2 min 5 s");
  // Exact to the nanosecond: the limit is the last moment whose samples still fit.
  EXPECT_EQ(host::sound::LimitDurationNs(48000 * 3 + 1, 48000), 3'000'020'833);
}

}  // namespace
