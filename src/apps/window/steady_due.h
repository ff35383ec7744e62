// The frames' due times on the wall clock, steadied. The live engine maps the show's time to the
// wall clock through the sound device's callbacks, whose own times wobble by a millisecond or
// more; a frame's due time taken as it comes would wobble as much, and a display's cadence chosen
// by it (refresh_clock.h) would leave out two frames in a row now and then. The frames come at a
// steady pace (one VGA frame apart on the device's clock, which may run a little fast or slow
// against the wall clock: SDL's dummy driver runs 7 % slow), so each due time is predicted from
// the one before and the pace, and both follow the engine's slowly; a jump (a stall, a pause) is
// followed at once.
#pragma once

#include <cstdint>

namespace apps::window {

class SteadyDue {
 public:
  // Frame `retrace`, which the engine says is due at `due_ns`: when it is due, steadied.
  int64_t DueOf(uint64_t retrace, int64_t due_ns);

 private:
  bool known_ = false;
  uint64_t last_retrace_ = 0;
  int64_t last_due_ns_ = 0;      // steadied
  int64_t period_ns_ = 0;        // between frames, on the wall clock
  uint64_t anchor_retrace_ = 0;  // the pace is measured from here
  int64_t anchor_due_ns_ = 0;
};

}  // namespace apps::window
