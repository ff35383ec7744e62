// Heap blocks: DOS memory blocks of whole paragraphs, handed out at offset 0 of their own segment.
#include "dos/dos_calls.h"
#include "dos/runtime.h"
#include "dos/segments.h"
#include "pc/pc.h"

static constexpr uint8_t HeapOverflowError = 203;
static constexpr uint8_t InvalidPointerError = 204;

static uint16_t Paragraphs(uint16_t size) {
  return static_cast<uint16_t>((static_cast<uint32_t>(size) + 15) >> 4);
}

// The memory control block in the paragraph below a DOS block: its owner (the process's program
// segment prefix) at byte 1 and its size in paragraphs at byte 3.
static bool IsOwnBlock(FarPtr block, uint16_t paragraphs) {
  if (block.offset != 0 || block.segment == 0) return false;
  const FarPtr control = {0, static_cast<uint16_t>(block.segment - 1)};
  const uint8_t kind = FarReadByte(control, 0);
  return (kind == 'M' || kind == 'Z') && FarReadWord(control, 1) == ProgramSegment() &&
         FarReadWord(control, 3) == paragraphs;
}

__attribute__((noinline)) FarPtr HeapObtain(uint16_t size) {
  if (size == 0) return {0, 0};
  uint16_t segment;
  if (!DosAllocate(Paragraphs(size), segment)) {
    RunError(HeapOverflowError, CallSite(__builtin_return_address(0)));
  }
  return {0, segment};
}

__attribute__((noinline)) void HeapRelease(FarPtr block, uint16_t size) {
  if (size == 0) return;
  if (!IsOwnBlock(block, Paragraphs(size)) || !DosFree(block.segment)) {
    RunError(InvalidPointerError, CallSite(__builtin_return_address(0)));
  }
}
