#include "apps/window/steady_due.h"

#include <algorithm>
#include <cstdlib>

#include "pc/schedule.h"

namespace apps::window {

namespace {
// Further off than this, the engine's mapping has jumped: follow it at once.
constexpr int64_t kJumpNs = 20'000'000;
// Each frame the prediction moves an eighth of the way to the engine's time: a wobble of a
// callback moves a due time by an eighth of it.
constexpr int64_t kOffsetSmoothing = 8;
// The pace is measured over all frames since an anchor (a wobble of a millisecond over a
// thousand frames is a microsecond a frame), from 16 frames on; the anchor moves on after this
// many, so that a slow drift of the device's clock is followed.
constexpr uint64_t kFewestFrames = 16;
constexpr uint64_t kMostFrames = 4096;
}  // namespace

int64_t SteadyDue::DueOf(uint64_t retrace, int64_t due_ns) {
  const int64_t nominal = pc::ScanOutStart(1) - pc::ScanOutStart(0);
  if (known_ && retrace > last_retrace_) {
    const auto frames = static_cast<int64_t>(retrace - last_retrace_);
    const int64_t predicted = last_due_ns_ + frames * period_ns_;
    const int64_t error = due_ns - predicted;
    if (std::llabs(error) <= kJumpNs) {
      last_due_ns_ = predicted + error / kOffsetSmoothing;
      last_retrace_ = retrace;
      const uint64_t since = retrace - anchor_retrace_;
      if (since >= kFewestFrames) {
        period_ns_ = std::clamp((due_ns - anchor_due_ns_) / static_cast<int64_t>(since),
                                nominal * 4 / 5, nominal * 6 / 5);
      }
      if (since >= kMostFrames) {
        anchor_retrace_ = retrace;
        anchor_due_ns_ = last_due_ns_;
      }
      return last_due_ns_;
    }
  }
  known_ = true;
  last_retrace_ = anchor_retrace_ = retrace;
  last_due_ns_ = anchor_due_ns_ = due_ns;
  period_ns_ = nominal;
  return due_ns;
}

}  // namespace apps::window
