// The program's own segment: a .COM has one, shared by code, data and stack (CS = DS = ES = SS).
#pragma once

#include <stdint.h>

inline uint16_t ProgramSegment() {
  uint16_t segment;
  asm("movw %%cs, %0" : "=r"(segment));
  return segment;
}

// The 20-bit address of a segment and an offset.
inline uint32_t LinearAddress(uint16_t segment, uint16_t offset) {
  return (static_cast<uint32_t>(segment) << 4) + offset;
}
