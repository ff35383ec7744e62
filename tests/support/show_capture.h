// Runs a piece of the program's code on a fresh virtual PC and keeps every frame it shows.
#pragma once

#include <vector>

#include "pc/machine.h"

namespace show_test {

struct Frame {
  uint8_t pixels[64000];
  uint8_t palette[256][3];
};

// Frames by retrace number (index 0 unused).
inline std::vector<Frame>& Frames() {
  static std::vector<Frame> frames;
  return frames;
}

inline pc::RunResult RunCapturing(void (*body)(), pc::Machine& machine) {
  Frames().assign(1, Frame{});
  machine.OnFrame([](const pc::Snapshot& s) {
    Frames().resize(s.retrace + 1);
    Frame& f = Frames()[s.retrace];
    std::copy(std::begin(s.pixels), std::end(s.pixels), f.pixels);
    std::copy(&s.palette[0][0], &s.palette[0][0] + 768, &f.palette[0][0]);
  });
  return machine.Run(body);
}

}  // namespace show_test
