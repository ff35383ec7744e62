// PIT channel 0: mode 3 from the 1,193,182 Hz input clock; IRQ 0 at every full count.
#include "pc/machine_state.h"

namespace pc {

TimeNs Machine::Impl::NextTimerInterrupt() const {
  return pit.base_ns + TicksToNs((pit.fired + 1) * static_cast<int64_t>(pit.divisor), kPitClockHz);
}

void Machine::Impl::TimerWrite(uint16_t port, uint8_t value) {
  if (port == 0x43) {
    // Only channel 0 with low-then-high byte access is wired; a new control word restarts the
    // byte sequence.
    if ((value >> 6) == 0 && ((value >> 4) & 3) == 3) pit.expect_high = false;
    return;
  }
  if (!pit.expect_high) {
    pit.low_byte = value;
    pit.expect_high = true;
    return;
  }
  pit.expect_high = false;
  const uint32_t count = pit.low_byte | (static_cast<uint32_t>(value) << 8);
  pit.divisor = count == 0 ? 65536 : count;
  pit.base_ns = now;
  pit.fired = 0;
}

}  // namespace pc
