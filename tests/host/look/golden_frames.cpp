/*
 * Runs the show on an emulated machine up to one retrace, turns that frame's palette into packed
 * colours, and counts the pixels where a drawn picture departs from a stored PNG. A test draws
 * what ShowFrame returns with the table from Colours, then passes the picture's RGB bytes to
 * GoldenDifference.
 */
#include "host/look/golden_frames.h"

#include <cstdlib>
#include <functional>

#include "dos/capture_check.h"
#include "driver/main_sequence.h"
#include "host/image/frame_image.h"

namespace test_support {

std::string GoldenPath(const GoldenFrame& golden) {
  return std::string(RETRACE_GOLDEN_DIR) + "/" + golden.file;
}

std::unique_ptr<pc::Snapshot> ShowFrame(uint64_t retrace,
                                        const std::function<void(const pc::Snapshot&)>& each) {
  auto frame = std::make_unique<pc::Snapshot>();
  pc::Machine machine(pc::MachineConfig{.chip_sound = false});
  machine.OnFrame([&](const pc::Snapshot& s) {
    // The break comes two periods after the wanted retrace, so later frames can still arrive and
    // must not reach `each`.
    if (s.retrace > retrace) return;
    if (each) each(s);
    if (s.retrace == retrace) *frame = s;
  });
  // A retrace counts as 359'200 / 25'175'000 s, about 14.27 ms, so retrace 700 puts the break at
  // 702 periods, about 10.02 s. Multiplying before dividing keeps the fraction.
  machine.ScheduleBreak(
      static_cast<pc::TimeNs>((retrace + 2) * 359'200 * 1'000'000'000 / 25'175'000));
  machine.Run(RetraceMain);
  return frame;
}

std::vector<uint32_t> Colours(const pc::Snapshot& s) {
  std::vector<uint32_t> colours(256);
  for (int i = 0; i < 256; ++i) {
    colours[i] = 0xFF000000u | uint32_t{host::image::WidenDac(s.palette[i][0])} << 16 |
                 uint32_t{host::image::WidenDac(s.palette[i][1])} << 8 |
                 host::image::WidenDac(s.palette[i][2]);
  }
  return colours;
}

int GoldenDifference(const GoldenFrame& golden, const std::vector<uint8_t>& rgb, int tolerance,
                     int first_row, int end_row) {
  dostest::RgbImage image;
  std::string error;
  if (!dostest::ReadPng(GoldenPath(golden), image, error) || image.width != golden.width ||
      image.height != golden.height ||
      rgb.size() != static_cast<size_t>(golden.width) * golden.height * 3) {
    return -1;
  }
  int differing = 0;
  for (int y = first_row; y < end_row; ++y) {
    for (int x = 0; x < golden.width; ++x) {
      const size_t i = (static_cast<size_t>(y) * golden.width + x) * 3;
      for (int c = 0; c < 3; ++c) {
        if (std::abs(image.rgb[i + c] - rgb[i + c]) > tolerance) {
          ++differing;
          // A pixel counts once, however many of its components differ.
          break;
        }
      }
    }
  }
  return differing;
}

}  // namespace test_support
