// The run-time environment of the .COM: start-up, the exit hook chain, program end with its
// report, run-time errors, and the far addresses of the program's own code.
#include "dos/runtime.h"

#include "dos/dos_calls.h"
#include "dos/segments.h"
#include "driver/main_sequence.h"
#include "pc/pc.h"

// From the linker script: the end of the stack, the last byte the program's memory block needs.
extern "C" char __stack_top[];

// Entries in interrupt_entries.S.
extern "C" char retrace_interrupt_entry[];
extern "C" char retrace_divide_error_entry[];
extern "C" char retrace_break_entry[];
extern "C" char retrace_critical_error_entry[];
extern "C" char retrace_overlay_entry[];

// Read by the timer entry: the body it calls, and a hand-over the body has asked for.
extern "C" {
void (*retrace_interrupt_body)();
uint8_t retrace_chain_requested;
FarPtr retrace_chain_target;
}

static constexpr uint8_t DivideError = 200;
static constexpr uint8_t BreakExitCode = 255;

// Recorded at start-up and put back at program end; vector 8 is not among them.
static constexpr uint8_t SavedVectorNumbers[19] = {0x00, 0x02, 0x1B, 0x21, 0x23, 0x24, 0x34,
                                                   0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B,
                                                   0x3C, 0x3D, 0x3E, 0x3F, 0x75};
static constexpr FarPtr VectorTable = {0, 0};

static FarPtr saved_vectors[19];
static FarPtr exit_hook;
static uint8_t error_code;
static FarPtr error_location;

static FarPtr ReadVector(uint8_t number) {
  return {FarReadWord(VectorTable, static_cast<uint16_t>(number * 4)),
          FarReadWord(VectorTable, static_cast<uint16_t>(number * 4 + 2))};
}

static void WriteVector(uint8_t number, FarPtr handler) {
  DisableInterrupts();
  FarWriteWord(VectorTable, static_cast<uint16_t>(number * 4), handler.offset);
  FarWriteWord(VectorTable, static_cast<uint16_t>(number * 4 + 2), handler.segment);
  EnableInterrupts();
}

static FarPtr OwnAddress(const void* code) {
  return {static_cast<uint16_t>(reinterpret_cast<uintptr_t>(code)), ProgramSegment()};
}

// A procedure outside this program's segment is entered with a far call; one of the program's
// own with the near call its code expects.
extern "C" FarPtr retrace_far_call_target;
FarPtr retrace_far_call_target;
static void CallProcedure(FarPtr procedure) {
  if (procedure.segment == ProgramSegment()) {
    reinterpret_cast<void (*)()>(static_cast<uintptr_t>(procedure.offset))();
    return;
  }
  retrace_far_call_target = procedure;
  asm volatile(
      "pushal\n\t"
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "lcallw *retrace_far_call_target\n\t"
      "popw %%es\n\t"
      "popw %%ds\n\t"
      "popal\n\t"
      "cld"
      :
      :
      : "memory", "cc");
}

static char* PutHex4(char* at, uint16_t value) {
  for (int shift = 12; shift >= 0; shift -= 4) {
    const uint8_t digit = (value >> shift) & 15;
    *at++ = static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
  }
  return at;
}

// "Runtime error NNN at SSSS:OOOO." and a line end.
static void ReportRunError() {
  static const char prefix[] = "Runtime error ";
  char line[40];
  char* at = line;
  for (const char* p = prefix; *p; ++p) *at++ = *p;
  *at++ = static_cast<char>('0' + error_code / 100);
  *at++ = static_cast<char>('0' + error_code / 10 % 10);
  *at++ = static_cast<char>('0' + error_code % 10);
  *at++ = ' ';
  *at++ = 'a';
  *at++ = 't';
  *at++ = ' ';
  at = PutHex4(at, error_location.segment);
  *at++ = ':';
  at = PutHex4(at, error_location.offset);
  *at++ = '.';
  *at++ = '\r';
  *at++ = '\n';
  DosWriteStandardOutput(line, static_cast<uint16_t>(at - line));
}

void ProgramEnd(uint8_t exit_code) {
  // The latest registered hook runs first; each one puts back the hook it replaced.
  while (!(exit_hook == FarPtr{0, 0})) {
    const FarPtr hook = exit_hook;
    exit_hook = {0, 0};
    CallProcedure(hook);
  }
  // The standard files: this run-time keeps no buffers of its own for them, so closing them has
  // nothing to write out; DOS closes the process's handles as it ends.
  for (int i = 0; i < 19; ++i) WriteVector(SavedVectorNumbers[i], saved_vectors[i]);
  if (error_code != 0) ReportRunError();
  DosExit(exit_code);
}

void RunError(uint8_t code, uint16_t location_offset) {
  error_code = code;
  error_location = {location_offset, ProgramSegment()};
  ProgramEnd(code);
}

uint16_t CallSite(const void* return_address) {
  // The compiled code calls with a near call of 32-bit operand size: 0x66 0xE8 and a 4-byte
  // displacement.
  const uint8_t* after = static_cast<const uint8_t*>(return_address);
  const uint16_t offset = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(after));
  if (offset >= 6 && after[-6] == 0x66 && after[-5] == 0xE8) return offset - 6;
  return offset;
}

extern "C" [[noreturn]] void RetraceDivideError(uint32_t segment, uint32_t offset) {
  error_code = DivideError;
  error_location = {static_cast<uint16_t>(offset), static_cast<uint16_t>(segment)};
  ProgramEnd(DivideError);
}

extern "C" [[noreturn]] void RetraceBreak() {
  ProgramEnd(BreakExitCode);
}

extern "C" [[noreturn]] void RetraceDosStart() {
  // A .COM starts out owning all free memory: keep what the image, its data and its stack need,
  // so heap blocks can come from DOS.
  const uint32_t end = reinterpret_cast<uintptr_t>(__stack_top);
  DosResizeBlock(ProgramSegment(), static_cast<uint16_t>((end + 15) >> 4));
  for (int i = 0; i < 19; ++i) saved_vectors[i] = ReadVector(SavedVectorNumbers[i]);
  WriteVector(0x00, OwnAddress(retrace_divide_error_entry));
  WriteVector(0x23, OwnAddress(retrace_break_entry));
  WriteVector(0x24, OwnAddress(retrace_critical_error_entry));
  WriteVector(0x3F, OwnAddress(retrace_overlay_entry));
  RetraceMain();
  ProgramEnd(0);
}

FarPtr GetExitHook() {
  return exit_hook;
}

void SetExitHook(FarPtr hook) {
  exit_hook = hook;
}

FarPtr FarProcedureAddress(void (*procedure)()) {
  return OwnAddress(reinterpret_cast<const void*>(procedure));
}

// One timer entry serves the program's one interrupt handler.
FarPtr InterruptHandlerAddress(void (*handler_body)()) {
  retrace_interrupt_body = handler_body;
  return OwnAddress(retrace_interrupt_entry);
}

void ChainInterrupt(FarPtr handler) {
  retrace_chain_target = handler;
  retrace_chain_requested = 1;
}
