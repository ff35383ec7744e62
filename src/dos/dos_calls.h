// The DOS services the run-time uses (int 0x21).
#pragma once

#include <stdint.h>

// AH = 0x4A: resizes the memory block at `segment` to `paragraphs` (16 bytes each).
bool DosResizeBlock(uint16_t segment, uint16_t paragraphs);
// AH = 0x48: a new block of `paragraphs`; false when memory is short.
bool DosAllocate(uint16_t paragraphs, uint16_t& segment);
// AH = 0x49: gives back the block at `segment`; false when DOS rejects it.
bool DosFree(uint16_t segment);
// AH = 0x40 on handle 1.
void DosWriteStandardOutput(const char* text, uint16_t count);
// AH = 0x4C.
[[noreturn]] void DosExit(uint8_t exit_code);
