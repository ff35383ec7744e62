// Small modules written as module text for the play tests: one instrument and the given lines,
// checked as the player would check them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/rad/module_check.h"
#include "formats/radtext/modtext.h"

namespace host::player {

// One tick at the player's rate: the timer divisor 23,861 of the 1,193,182 Hz input clock.
inline constexpr double kTickSeconds = 23861.0 / 1193182.0;

inline std::vector<uint8_t> Module(const std::string& body, const std::string& header = "speed 2") {
  const auto bytes = formats::radtext::EncodeModuleText(header + R"(
instrument 1
  hex 21 31 4A 10 F2 E3 45 56 0B 01 02
)" + body,
                                                        "fixture")
                         .bytes;
  EXPECT_FALSE(formats::rad::CheckModule(bytes));
  return bytes;
}

}  // namespace host::player
