// The goldens of the picture's looks, shared by the tests of everything that draws them (the
// look itself, the recorder, the window, the page): the show's frame right after retrace
// kGoldenRetrace (page 1 standing fully revealed) in the CRT look at 1600 x 1200 and 1920 x 1440
// (3 and 3.6 screen rows a scan line) and in sharp pixels at 1600 x 1200.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace test_support {

inline constexpr uint64_t kGoldenRetrace = 700;

struct GoldenFrame {
  const char* file;  // in tests/host/look/golden
  bool crt;
  int width, height;
};
inline constexpr GoldenFrame kGoldenFrames[] = {
    {"crt_1600x1200.png", true, 1600, 1200},
    {"crt_1920x1440.png", true, 1920, 1440},
    {"sharp_1600x1200.png", false, 1600, 1200},
};

std::string GoldenPath(const GoldenFrame& golden);

// Runs the show to `retrace`, handing every frame up to it to `each` (may be empty); returns that
// frame.
std::unique_ptr<pc::Snapshot> ShowFrame(uint64_t retrace,
                                        const std::function<void(const pc::Snapshot&)>& each = {});

// 0xFFRRGGBB colours of a snapshot's palette, as the window and the recorder widen them.
std::vector<uint32_t> Colours(const pc::Snapshot& snapshot);

// The number of pixels of `rgb` (width x height x 3) that differ from the golden by more than
// `tolerance` in a component, within rows [first_row, end_row); -1 if the golden cannot be read
// or has another size.
int GoldenDifference(const GoldenFrame& golden, const std::vector<uint8_t>& rgb, int tolerance,
                     int first_row, int end_row);

}  // namespace test_support
