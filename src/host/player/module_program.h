// A module played as a small program on the virtual PC, as the intro plays its tune: install the
// player, start the module, then let virtual time pass one timer interrupt at a time. Between two
// interrupts the host gets control on the program thread, where it may read the player's state
// (player_access.h) or move it; the timer handler never runs at the same time.
#pragma once

#include <cstdint>
#include <span>

#include "pc/machine.h"

namespace host::player {

// The time at which timer interrupt n falls, n counted from the moment the player set the timer.
struct InterruptClock {
  pc::TimeNs origin_ns = 0;
  uint32_t divisor = 0;
  pc::TimeNs TimeOf(uint64_t n) const;
};

class ModuleProgramHost {
 public:
  virtual ~ModuleProgramHost() = default;
  // Right after MusicStart (interrupt 0) and after each timer interrupt n = 1, 2, ...; returns
  // false to end the program there.
  virtual bool AfterInterrupt(pc::Machine& machine, uint64_t interrupt,
                              const InterruptClock& clock) = 0;
};

// Runs the program on `machine` (which must not have run yet). `module` must have passed
// CheckModule and must stay unchanged until this returns. Returns the MusicStart status.
uint8_t RunModuleProgram(pc::Machine& machine, std::span<const uint8_t> module,
                         ModuleProgramHost& host);

}  // namespace host::player
