// The display's refreshes, on the wall clock: when each comes, so that each frame is chosen for a
// refresh and handed over at it. The VGA makes 70.086 frames a second; a fixed 60 Hz display shows
// the newest frame due at each of its refreshes, which leaves out 1 frame in 7, evenly (the frames
// are 14.27 ms apart and the refreshes 16.67, so no two frames in a row are left out and none is
// shown twice); at 120 Hz each frame stays for 1 or 2 refreshes, at 144 Hz for 2 or 3, in a fixed
// pattern. A display that follows its frames (adaptive sync) has no refreshes of its own: each
// frame is handed over at its due time.
//
// The refreshes' phase comes from the presents that wait for the display (vsync): each returns
// just after a refresh. Without vsync (the CPU path, a virtual X server) the phase is the clock's
// start. Read from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace apps::window {

class RefreshClock {
 public:
  // `period_ns` 0: adaptive sync. `phase_ns`: the time of any refresh.
  RefreshClock(int64_t period_ns, int64_t phase_ns) : period_ns_(period_ns), phase_ns_(phase_ns) {}

  // The first refresh at or after `t_ns` (t_ns itself under adaptive sync).
  int64_t AtOrAfter(int64_t t_ns) const;
  int64_t PeriodNs() const { return period_ns_; }
  // A present that waited for the display returned at `t_ns`, just after a refresh: the phase
  // follows it (halfway at each, so that one late return moves it little).
  void Observe(int64_t t_ns);

 private:
  const int64_t period_ns_;
  std::atomic<int64_t> phase_ns_;
};

// Which frame each refresh shows. The newest frame due by the refresh, as the frames' due times
// say, is right on average; but due times wobble by a fraction of a millisecond, and a frame due
// within that of a refresh would come before it one time and after the next, which at 120 or
// 144 Hz breaks the pattern (three 2s in a row instead of 2, 2, 1) and at 60 Hz could leave out
// two frames in a row. So the frame's place advances by exactly the refresh period from one
// refresh to the next and is drawn only slowly towards what the due times say (over half a
// minute); it follows them at once only when they are more than a third of a frame away (a
// stall, a pause, a seek).
class FrameCadence {
 public:
  // At the refresh at `refresh_ns` the frames' due times say frame `retrace` is due at `due_ns`,
  // the next `period_ns` later: the frame to show.
  uint64_t FrameFor(int64_t refresh_ns, uint64_t retrace, int64_t due_ns, int64_t period_ns);
  // The frame an earlier or later refresh showed or will show, as the cadence stands now.
  uint64_t FrameAt(int64_t refresh_ns) const;
  // How far the cadence's place runs ahead of the due times, in ns (behind: negative). Read from
  // any thread.
  int64_t LeadNs() const { return lead_ns_.load(std::memory_order_relaxed); }

 private:
  bool known_ = false;
  int64_t last_refresh_ns_ = 0;
  double place_ = 0;  // in frames: the frame shown is its whole part
  int64_t period_ns_ = 0;
  std::atomic<int64_t> lead_ns_{0};
};

// How long before its refresh a frame is drawn: the CRT look's fade at 1600 x 1200 takes about
// 1.5 ms, a display server's copy of it a little more.
inline constexpr int64_t kDrawAheadNs = 3'000'000;
// When the window looks for a frame due at `due_ns`: before the refresh the cadence shows it at,
// the first after its due time less the cadence's lead, with a quarter of a millisecond to spare
// (a look too early finds nothing new and waits for the next refresh).
// Under adaptive sync, the frame's own due time less the time to draw.
inline int64_t LookFor(const RefreshClock& refresh, const FrameCadence& cadence, int64_t due_ns) {
  if (refresh.PeriodNs() <= 0) return due_ns - kDrawAheadNs;
  return refresh.AtOrAfter(due_ns - cadence.LeadNs() - 250'000) - kDrawAheadNs;
}

// The refresh a turn of the window's loop woken at `now_ns` draws for: the next one, or under
// adaptive sync the moment the drawing will be done.
inline int64_t TurnRefresh(const RefreshClock& refresh, int64_t now_ns) {
  return refresh.PeriodNs() > 0 ? refresh.AtOrAfter(now_ns) : now_ns + kDrawAheadNs;
}

// The display's refresh period from `wanted` (RETRACE_DISPLAY_HZ: a rate in Hz, or "adaptive"),
// else from the rate the display reports (`reported_hz`, 0 when it does not say: 60 then). A
// value that is neither is named in `warning` and the reported rate used.
int64_t RefreshPeriodNs(const std::string& wanted, int reported_hz, std::string& warning);

// "60.000 Hz".
std::string RateText(int64_t period_ns);

}  // namespace apps::window
