#include "apps/window/refresh_clock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace apps::window {

namespace {
constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr int kUnknownRateHz = 60;  // what nearly every display runs at
// The cadence moves this part of the way to what the due times say at each refresh: half a
// minute to follow them, so that their wobble of a fraction of a millisecond never tips a frame
// over a refresh, while a drift of the device's clock against the display's (some parts in a
// million) stays far within a frame.
constexpr double kPull = 4096;
constexpr double kQuickPull = 8;
// One VGA frame: 359,200 dots at 25.175 MHz.
constexpr double kVgaFrameNs = 359'200.0 * 1e9 / 25'175'000.0;
}  // namespace

int64_t RefreshClock::AtOrAfter(int64_t t_ns) const {
  if (period_ns_ <= 0) return t_ns;
  const int64_t phase = phase_ns_.load(std::memory_order_relaxed);
  int64_t since = (t_ns - phase) % period_ns_;
  if (since < 0) since += period_ns_;
  return since == 0 ? t_ns : t_ns - since + period_ns_;
}

void RefreshClock::Observe(int64_t t_ns) {
  if (period_ns_ <= 0) return;
  const int64_t phase = phase_ns_.load(std::memory_order_relaxed);
  // The refresh nearest to the return, and how far off the grid it lies.
  int64_t off = (t_ns - phase) % period_ns_;
  if (off < 0) off += period_ns_;
  if (off > period_ns_ / 2) off -= period_ns_;
  phase_ns_.store(phase + off / 2, std::memory_order_relaxed);
}

uint64_t FrameCadence::FrameFor(int64_t refresh_ns, uint64_t retrace, int64_t due_ns,
                                int64_t period_ns) {
  if (period_ns <= 0) return retrace;
  period_ns_ = period_ns;
  // Where the due times put the refresh, in frames.
  const double said = static_cast<double>(retrace) +
                      static_cast<double>(refresh_ns - due_ns) / static_cast<double>(period_ns);
  if (known_ && refresh_ns > last_refresh_ns_) {
    // A VGA frame exactly, while the frames come at that pace within a thousandth (the device's
    // clock against the wall clock: parts in a million): the place then keeps its phase to the
    // refreshes exactly, and only the slow pull moves it. Otherwise (SDL's dummy audio driver
    // makes the show run 6 % slow) the pace the frames come at, and a quick pull.
    const bool vga_pace =
        std::abs(static_cast<double>(period_ns) - kVgaFrameNs) < kVgaFrameNs / 1000;
    const double pace = vga_pace ? kVgaFrameNs : static_cast<double>(period_ns);
    const double pull = vga_pace ? kPull : kQuickPull;
    const double advanced = place_ + static_cast<double>(refresh_ns - last_refresh_ns_) / pace;
    const double error = said - advanced;
    if (error > -1.0 / 3 && error < 1.0 / 3) {
      place_ = advanced + error / pull;
      last_refresh_ns_ = refresh_ns;
      lead_ns_.store(static_cast<int64_t>((place_ - said) * pace), std::memory_order_relaxed);
      return static_cast<uint64_t>(std::max(0.0, place_));
    }
  } else if (known_ && refresh_ns == last_refresh_ns_) {
    return static_cast<uint64_t>(std::max(0.0, place_));
  }
  known_ = true;
  last_refresh_ns_ = refresh_ns;
  place_ = said;
  lead_ns_.store(0, std::memory_order_relaxed);
  return static_cast<uint64_t>(std::max(0.0, place_));
}

uint64_t FrameCadence::FrameAt(int64_t refresh_ns) const {
  if (!known_ || period_ns_ <= 0) return 0;
  const double place =
      place_ + static_cast<double>(refresh_ns - last_refresh_ns_) / static_cast<double>(period_ns_);
  return static_cast<uint64_t>(std::max(0.0, place));
}

int64_t RefreshPeriodNs(const std::string& wanted, int reported_hz, std::string& warning) {
  const int64_t reported =
      kNsPerSecond / (reported_hz > 0 && reported_hz <= 1000 ? reported_hz : kUnknownRateHz);
  if (wanted.empty()) return reported;
  if (wanted == "adaptive") return 0;
  char* end = nullptr;
  const double hz = std::strtod(wanted.c_str(), &end);
  if (end == wanted.c_str() || *end != '\0' || !(hz >= 10 && hz <= 1000)) {
    warning = "RETRACE_DISPLAY_HZ=" + wanted +
              ": not a rate from 10 to 1000 Hz or \"adaptive\", ignored (the display's own rate is "
              "used)";
    return reported;
  }
  return static_cast<int64_t>(kNsPerSecond / hz + 0.5);
}

std::string RateText(int64_t period_ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f Hz", 1e9 / static_cast<double>(period_ns));
  return text;
}

}  // namespace apps::window
