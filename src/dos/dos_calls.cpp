/*
 * Calls DOS through int 0x21 with the function number in AH. The three memory calls turn the carry
 * flag, which DOS sets on failure, into a false result. Resizing and freeing pass the block's
 * segment in ES and restore it afterwards, since the compiled code relies on ES equalling DS.
 */
#include "dos/dos_calls.h"

static constexpr uint16_t StandardOutputHandle = 1;

bool DosResizeBlock(uint16_t segment, uint16_t paragraphs) {
  uint8_t failed;
  uint16_t ax = 0x4A00;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w3, %%es\n\t"
      "int $0x21\n\t"
      "setc %1\n\t"
      "popw %%es"
      : "+a"(ax), "=qm"(failed), "+b"(paragraphs)
      : "r"(segment)
      : "memory", "cc");
  return !failed;
}

bool DosAllocate(uint16_t paragraphs, uint16_t& segment) {
  uint8_t failed;
  uint16_t ax = 0x4800;
  asm volatile("int $0x21\n\tsetc %1"
               : "+a"(ax), "=qm"(failed), "+b"(paragraphs)
               :
               : "memory", "cc");
  // On failure AX holds an error code instead, so the segment is valid only when the result is
  // true.
  segment = ax;
  return !failed;
}

bool DosFree(uint16_t segment) {
  uint8_t failed;
  uint16_t ax = 0x4900;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w2, %%es\n\t"
      "int $0x21\n\t"
      "setc %1\n\t"
      "popw %%es"
      : "+a"(ax), "=qm"(failed)
      : "r"(segment)
      : "memory", "cc");
  return !failed;
}

// DOS reads from DS:DX, so the text must lie in the program's data segment. The result in AX is
// dropped.
void DosWriteStandardOutput(const char* text, uint16_t count) {
  uint16_t ax = 0x4000;
  asm volatile("int $0x21"
               : "+a"(ax), "+c"(count)
               : "b"(StandardOutputHandle),
                 "d"(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(text)))
               : "memory", "cc");
}

void DosExit(uint8_t exit_code) {
  asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | exit_code)) : "memory");
  __builtin_unreachable();
}
