// The show as the window's main loop sees it, whichever clock paces it: the sound device's
// callbacks (DeviceClockedShow) or, without a device, the wall clock (ShowThread).
#pragma once

#include <cstdint>
#include <string>

#include "pc/machine.h"

namespace host::window {

class Show {
 public:
  virtual ~Show() = default;
  // From any thread: a set-1 scan code, or a break request, for the show's next move of its clock.
  virtual void PostKey(uint8_t scan_code) = 0;
  virtual void PostBreak() = 0;
  // True once the program has ended and its last sound has gone out.
  virtual bool Ended() const = 0;
  // Waits for the end and returns how the program ended.
  virtual pc::RunResult Join() = 0;
  // For RETRACE_DEBUG=1: how the show was paced, one line.
  virtual std::string Report() const = 0;
};

}  // namespace host::window
