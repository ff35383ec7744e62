/*
 * Maps virtual time onto a steady wall clock through one pair of origins in PacerState, which
 * WallDeadline sets and moves and WallTimeOf only reads.
 */
#include "host/window/real_time_pacer.h"

#include <chrono>
#include <thread>

namespace host::window {

int64_t WallNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SleepUntilWall(int64_t deadline_ns) {
  std::this_thread::sleep_until(
      std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline_ns)));
}

int64_t WallTimeOf(const PacerState& state, pc::TimeNs time_ns, int64_t wall_now_ns) {
  if (!state.started) return wall_now_ns;
  return state.wall_origin_ns + (time_ns - state.virtual_origin_ns);
}

int64_t WallDeadline(PacerState& state, pc::TimeNs target_ns, int64_t wall_now_ns) {
  if (!state.started) {
    // The first move fixes the origin: the show starts now.
    state.started = true;
    state.wall_origin_ns = wall_now_ns;
    state.virtual_origin_ns = target_ns;
    return wall_now_ns;
  }
  const int64_t deadline = state.wall_origin_ns + (target_ns - state.virtual_origin_ns);
  // A smaller lag keeps the origins, so later moments can catch up. With both origins at 0 and a
  // target of 100 ms, a call at 300 ms returns 100; at 400 the lag of 300 passes the limit, and
  // the target becomes due at 400.
  if (wall_now_ns - deadline > kResyncAfterLagNs) {
    state.wall_origin_ns = wall_now_ns;
    state.virtual_origin_ns = target_ns;
    ++state.resyncs;
    return wall_now_ns;
  }
  return deadline;
}

}  // namespace host::window
