// libFuzzer target: a byte string as a module file from outside. It goes through the checker;
// what passes is played for a bounded number of timer interrupts by the program's own player on
// the virtual PC, with the live display's view read and order jumps made between ticks, so every
// read the player and the display make of the module is watched by ASan.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "formats/rad/module_check.h"
#include "host/player/module_program.h"
#include "host/player/player_access.h"
#include "pc/machine.h"

namespace {

// Two seconds of ordinary ticks, or under a second of slow-timer ones: long enough to pass
// through short patterns, breaks and jumps, short enough for thousands of runs a second.
constexpr uint64_t kInterrupts = 100;

struct FuzzHost final : host::player::ModuleProgramHost {
  uint8_t jump_pattern = 0;
  bool AfterInterrupt(pc::Machine&, uint64_t n, const host::player::InterruptClock&) override {
    const host::player::PlayerView view = host::player::ReadPlayerView();
    if (view.position.order_position >= view.position.order_length) __builtin_trap();
    // Now and then a jump, in a direction the input chooses.
    if (n % 16 == 15) host::player::JumpToOrder((jump_pattern >> (n / 16 % 8)) & 1 ? 1 : -1);
    return n < kInterrupts;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's size, so that nothing readable follows its end.
  const std::unique_ptr<uint8_t[]> module(new uint8_t[size == 0 ? 1 : size]);
  if (size > 0) std::copy(data, data + size, module.get());
  const std::span<const uint8_t> file(module.get(), size);
  (void)formats::rad::ModuleDescription(file);
  if (formats::rad::CheckModule(file)) return 0;

  pc::Machine machine(pc::MachineConfig{.chip_sound = false});
  FuzzHost host;
  host.jump_pattern = size > 4 ? data[4] : 0;
  if (host::player::RunModuleProgram(machine, file, host) != 0) __builtin_trap();
  return 0;
}
