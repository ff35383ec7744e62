/*
 * Runs a module as a program on the virtual PC. RunModuleProgram leaves its arguments in a
 * thread-local context for the entry, which starts the module and calls the host interrupt by
 * interrupt until the host returns false.
 */
#include "host/player/module_program.h"

#include "music/music.h"
#include "pc/schedule.h"

namespace host::player {

namespace {

// The program entry takes no arguments; its context sits here for the run.
struct ProgramContext {
  pc::Machine* machine = nullptr;
  const uint8_t* module = nullptr;
  ModuleProgramHost* host = nullptr;
  InterruptClock clock;
  uint8_t status = 0;
};
thread_local ProgramContext* g_context = nullptr;

void ModuleProgramEntry() {
  ProgramContext& context = *g_context;
  pc::Machine& machine = *context.machine;
  MusicInstall();
  // The timer was programmed just now; its interrupts count from here.
  context.clock.origin_ns = machine.Now();
  const uint16_t divisor = machine.TimerDivisor();
  // The PIT counts a divisor of 0 as 65536, about 18.2 interrupts a second.
  context.clock.divisor = divisor == 0 ? 65536u : divisor;
  context.status = MusicStart(context.module);
  if (context.status != StartOk) return;
  for (uint64_t n = 0;; ++n) {
    if (n > 0) machine.AdvanceTo(context.clock.TimeOf(n));
    if (!context.host->AfterInterrupt(machine, n, context.clock)) return;
  }
}

}  // namespace

pc::TimeNs InterruptClock::TimeOf(uint64_t n) const {
  // Converting the whole tick count from the origin, instead of adding up rounded periods, keeps
  // rounding errors from piling up.
  return origin_ns + pc::TicksToNs(static_cast<int64_t>(n * divisor), pc::kPitClockHz);
}

uint8_t RunModuleProgram(pc::Machine& machine, std::span<const uint8_t> module,
                         ModuleProgramHost& host) {
  ProgramContext context;
  context.machine = &machine;
  context.module = module.data();
  context.host = &host;
  // Puts the earlier context back on every way out, since `context` dies with this call.
  struct Restore {
    ProgramContext* previous = g_context;
    ~Restore() { g_context = previous; }
  } restore;
  g_context = &context;
  machine.Run(&ModuleProgramEntry);
  return context.status;
}

}  // namespace host::player
