// The run-time environment: start-up, heap blocks, byte copy and fill, the exit hook chain and
// program end with its report.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "pc/machine_state.h"

// The program's mutable globals, gathered by the linker between these two symbols.
extern "C" char __start_retrace_state[] __attribute__((weak));
// Weak, so a program without any PROGRAM_STATE variable still links: both addresses are then null
// and ClearProgramState returns at once.
extern "C" char __stop_retrace_state[] __attribute__((weak));
// Start of the executable's image, for the locations of run-time errors.
extern "C" char __executable_start[] __attribute__((weak));

namespace pc {

namespace {

// The 19 vectors the run-time records at start-up and puts back at program end.
constexpr uint8_t kSavedVectors[19] = {0x00, 0x02, 0x1B, 0x21, 0x23, 0x24, 0x34, 0x35, 0x36, 0x37,
                                       0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x75};
constexpr uint16_t kRuntimeSegment = 0x0F00;
constexpr uint16_t kProgramSegment = 0x1000;
// Must stay a power of two, because sizes are rounded with a mask: 13 bytes become (13 + 7) & ~7 =
// 16.
constexpr uint32_t kHeapGranule = 8;

// Cleared byte by byte: the sanitizer's bookkeeping around globals must not see a bulk write.
__attribute__((no_sanitize("address"))) void ClearProgramState() {
  if (!__start_retrace_state || !__stop_retrace_state) return;
  // The volatile pointer keeps the compiler from turning this loop into a memset.
  for (volatile char* p = __start_retrace_state; p < __stop_retrace_state; ++p) *p = 0;
}

// Subtracting the image's start makes the result independent of where the host loaded the program.
// End prints the two halves as segment and offset, so 0x12345 appears as 0001:2345.
uint32_t CodeLocation(const void* return_address) {
  const uintptr_t base = reinterpret_cast<uintptr_t>(__executable_start);
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(return_address) - base);
}

void DivideErrorHandler() {
  Current().RunError(200, 0);
}
// The request is noted first because End does not return. No error code is set here, so a break by
// itself adds no error report.
void BreakHandler() {
  Current().runtime.break_request = true;
  Current().End(255);
}
void CriticalErrorHandler() {}
void OverlayHandler() {}

}  // namespace

FarPtr Machine::Impl::RegisterRoutine(uint16_t segment, Routine routine) {
  for (const auto& [linear, existing] : routines) {
    if ((linear >> 4) == segment && existing.function == routine.function &&
        existing.kind == routine.kind) {
      return {static_cast<uint16_t>(linear - (static_cast<uint32_t>(segment) << 4)), segment};
    }
  }
  const FarPtr address = {next_program_offset, segment};
  // One counter serves both segments, so each new routine gets an offset 16 bytes past the last
  // one.
  next_program_offset = static_cast<uint16_t>(next_program_offset + 0x10);
  routines[Linear(address, 0)] = routine;
  return address;
}

void Machine::Impl::RuntimeStart() {
  ClearProgramState();
  // Saved before the four handlers below go in; otherwise End would put back the run-time's own
  // handlers instead of the earlier ones.
  for (int i = 0; i < 19; ++i) runtime.saved_vectors[i] = Vector(kSavedVectors[i]);
  SetVector(0x00, RegisterRoutine(kRuntimeSegment, {Routine::kInterrupt, DivideErrorHandler}));
  SetVector(0x23, RegisterRoutine(kRuntimeSegment, {Routine::kInterrupt, BreakHandler}));
  SetVector(0x24, RegisterRoutine(kRuntimeSegment, {Routine::kInterrupt, CriticalErrorHandler}));
  SetVector(0x3F, RegisterRoutine(kRuntimeSegment, {Routine::kInterrupt, OverlayHandler}));

  const uint32_t top = kConventionalTop;
  // The heap lies directly below the conventional top and never starts under 0x20000, which is
  // where the 64 KB of kProgramSegment end. Its size is rounded down to whole granules.
  const uint32_t bytes = std::min(config.free_memory_bytes, top - 0x20000) & ~(kHeapGranule - 1);
  runtime.heap_end = top;
  runtime.heap_start = top - bytes;
  runtime.free_blocks.clear();
  if (bytes > 0) runtime.free_blocks.push_back({runtime.heap_start, bytes});
  runtime.exit_hook = {0, 0};
}

// Leaves by throwing ProgramEndSignal, so callers need no code after it. If a hook ends the
// program again, the nested call runs the hooks still registered.
void Machine::Impl::End(int exit_code) {
  runtime.ending = true;
  runtime.exit_code = exit_code;
  // The latest registered hook runs first; each one puts back the hook it replaced.
  while (!(runtime.exit_hook == FarPtr{0, 0})) {
    const FarPtr hook = runtime.exit_hook;
    // Cleared before the call, so a hook that registers nothing ends the loop instead of running
    // forever.
    runtime.exit_hook = {0, 0};
    CallRoutine(hook);
  }
  runtime.output_open = false;
  for (int i = 0; i < 19; ++i) SetVector(kSavedVectors[i], runtime.saved_vectors[i]);
  if (runtime.error_code != 0) {
    char line[64];
    std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\n", runtime.error_code,
                  (runtime.error_location >> 16) & 0xFFFF, runtime.error_location & 0xFFFF);
    runtime.standard_output += line;
  }
  char line[16];
  std::snprintf(line, sizeof line, "exit %d", runtime.exit_code & 0xFF);
  Log(line);
  throw ProgramEndSignal{runtime.exit_code & 0xFF};
}

// Both fields are stored first, since End reads them for its report and does not come back.
void Machine::Impl::RunError(int code, uint32_t location) {
  runtime.error_code = code;
  runtime.error_location = location;
  End(code);
}

}  // namespace pc

using pc::Current;

FarPtr HeapObtain(uint16_t size) {
  pc::Machine::Impl& m = Current();
  // Widened to 32 bits before rounding, so a size of 65535 becomes 65536 and does not wrap to 0.
  const uint32_t bytes =
      (static_cast<uint32_t>(size) + pc::kHeapGranule - 1) & ~(pc::kHeapGranule - 1);
  // First fit: the list is kept in address order, so the lowest block that is large enough gives
  // up its front part.
  for (auto it = m.runtime.free_blocks.begin(); bytes > 0 && it != m.runtime.free_blocks.end();
       ++it) {
    if (it->bytes < bytes) continue;
    const uint32_t linear = it->linear;
    it->linear += bytes;
    it->bytes -= bytes;
    if (it->bytes == 0) m.runtime.free_blocks.erase(it);
    // Normalized to an offset below 16, so linear 0x2A348 becomes 2A34:0008 and even the largest
    // block can be reached without the offset wrapping.
    return {static_cast<uint16_t>(linear & 15), static_cast<uint16_t>(linear >> 4)};
  }
  // A request for 0 bytes takes nothing and yields 0:0; HeapRelease likewise ignores size 0.
  if (bytes == 0) return {0, 0};
  m.RunError(203, pc::CodeLocation(__builtin_return_address(0)));
}

void HeapRelease(FarPtr block, uint16_t size) {
  pc::Machine::Impl& m = Current();
  const uint32_t bytes =
      (static_cast<uint32_t>(size) + pc::kHeapGranule - 1) & ~(pc::kHeapGranule - 1);
  if (bytes == 0) return;
  const uint32_t linear = m.Linear(block, 0);
  auto& blocks = m.runtime.free_blocks;
  bool valid = linear >= m.runtime.heap_start && linear + bytes <= m.runtime.heap_end &&
               (linear - m.runtime.heap_start) % pc::kHeapGranule == 0;
  // The first free block at or after the address. Overlap with it or with the one before means
  // that part of the run is already free, as in a second release.
  auto next = std::lower_bound(blocks.begin(), blocks.end(), linear,
                               [](const pc::HeapBlock& b, uint32_t at) { return b.linear < at; });
  if (valid && next != blocks.end() && next->linear < linear + bytes) valid = false;
  if (valid && next != blocks.begin() && std::prev(next)->linear + std::prev(next)->bytes > linear)
    valid = false;
  if (!valid) m.RunError(204, pc::CodeLocation(__builtin_return_address(0)));
  // Inserting here keeps the address order that the search and both overlap checks depend on.
  next = blocks.insert(next, {linear, bytes});
  // Joining neighbours on both sides leaves no two free blocks touching, so released pieces can
  // again serve a large request.
  if (std::next(next) != blocks.end() && next->linear + next->bytes == std::next(next)->linear) {
    next->bytes += std::next(next)->bytes;
    blocks.erase(std::next(next));
  }
  if (next != blocks.begin() && std::prev(next)->linear + std::prev(next)->bytes == next->linear) {
    std::prev(next)->bytes += next->bytes;
    blocks.erase(next);
  }
}

void CopyToFar(const uint8_t* source, FarPtr destination, uint16_t count) {
  pc::Machine::Impl& m = Current();
  // Converted once and then counted linearly, so a run passing offset 0xFFFF continues into the
  // following memory instead of wrapping within the segment.
  const uint32_t at = m.Linear(destination, 0);
  for (uint32_t i = 0; i < count; ++i) m.Write8(at + i, source[i]);
}

void CopyFarToFar(FarPtr source, FarPtr destination, uint16_t count) {
  pc::Machine::Impl& m = Current();
  const uint32_t from = m.Linear(source, 0), to = m.Linear(destination, 0);
  if (from + count <= pc::kMemoryBytes && to + count <= pc::kMemoryBytes) {
    std::memmove(m.memory.data() + to, m.memory.data() + from, count);
    return;
  }
  // With the destination higher, copying goes from the end down: moving 4 bytes from 100 to 102
  // upwards would overwrite 102 and 103 before they were read.
  if (to > from) {
    for (uint32_t i = count; i-- > 0;) m.Write8(to + i, m.Read8(from + i));
  } else {
    for (uint32_t i = 0; i < count; ++i) m.Write8(to + i, m.Read8(from + i));
  }
}

void FillFar(FarPtr destination, uint16_t count, uint8_t value) {
  pc::Machine::Impl& m = Current();
  const uint32_t at = m.Linear(destination, 0);
  for (uint32_t i = 0; i < count; ++i) m.Write8(at + i, value);
}

FarPtr GetExitHook() {
  return Current().runtime.exit_hook;
}
// Replaces the registration without chaining. A new hook must first fetch the old one with
// GetExitHook and put it back when it runs, or End never reaches the earlier hooks.
void SetExitHook(FarPtr hook) {
  Current().runtime.exit_hook = hook;
}

void ProgramEnd(uint8_t exit_code) {
  Current().End(exit_code);
}

FarPtr FarProcedureAddress(void (*procedure)()) {
  return Current().RegisterRoutine(pc::kProgramSegment, {pc::Routine::kProcedure, procedure});
}

FarPtr InterruptHandlerAddress(void (*handler_body)()) {
  return Current().RegisterRoutine(pc::kProgramSegment, {pc::Routine::kInterrupt, handler_body});
}

// Only records the request, so the handler body still runs on to its own end. A second call
// replaces the target.
void ChainInterrupt(FarPtr handler) {
  pc::Machine::Impl& m = Current();
  m.chain_target = handler;
  m.chain_requested = true;
}
