// Ties the virtual clock to the wall clock: the show's moment t is due at wall time
// origin + (t - virtual origin). A clock that has fallen behind runs at full speed until it has
// caught up, so every event still happens, in order; one that has fallen too far behind (the
// machine was suspended, a debugger held it) starts afresh from the present instead of racing
// through seconds of show.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace host::window {

// Past this lag the show resynchronises rather than catching up.
inline constexpr int64_t kResyncAfterLagNs = 250'000'000;

// Waits shorter than this are not slept: the clock runs on, at most this far ahead of the wall
// clock. The show's moments come in clusters (a retrace's start and end, the scan-out, a timer
// interrupt a little later), and a thread's wake-up costs tens of microseconds of CPU; batching
// each cluster into one wake-up saves most of them, and 1.5 ms is a tenth of a frame, far below
// what eye or ear could tell.
inline constexpr int64_t kMinSleepNs = 1'500'000;

struct PacerState {
  bool started = false;
  int64_t wall_origin_ns = 0;
  pc::TimeNs virtual_origin_ns = 0;
  uint64_t resyncs = 0;
};

// The wall time (same clock as `wall_now_ns`) at which the virtual clock may move to `target_ns`.
// A deadline at or before `wall_now_ns` means "at once".
int64_t WallDeadline(PacerState& state, pc::TimeNs target_ns, int64_t wall_now_ns);

// The wall time the virtual moment `time_ns` is due at, without moving the origin (for frames
// made ahead of time); `wall_now_ns` before the first move.
int64_t WallTimeOf(const PacerState& state, pc::TimeNs time_ns, int64_t wall_now_ns);

// The wall clock the deadlines are on: steady, in nanoseconds.
int64_t WallNowNs();
// Sleeps until the wall clock reaches `deadline_ns`.
void SleepUntilWall(int64_t deadline_ns);

// Whether the wait until `deadline_ns` is long enough to sleep through (see kMinSleepNs).
inline bool WorthSleeping(int64_t deadline_ns, int64_t wall_now_ns) {
  return deadline_ns - wall_now_ns >= kMinSleepNs;
}

}  // namespace host::window
