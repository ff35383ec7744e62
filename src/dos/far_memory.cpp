// Far memory: a segment register (FS, which the compiler never uses; ES and DS only inside a
// string instruction, put back at once since the compiled code takes ES = DS = SS) carries the
// far address's segment.
#include "dos/segments.h"
#include "pc/pc.h"

uint8_t FarReadByte(FarPtr base, uint16_t offset) {
  const uint32_t at = static_cast<uint16_t>(base.offset + offset);
  uint8_t value;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
               : "=q"(value)
               : "r"(base.segment), "r"(at)
               : "memory");
  return value;
}

void FarWriteByte(FarPtr base, uint16_t offset, uint8_t value) {
  const uint32_t at = static_cast<uint16_t>(base.offset + offset);
  asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%1)"
               :
               : "r"(base.segment), "r"(at), "q"(value)
               : "memory");
}

uint16_t FarReadWord(FarPtr base, uint16_t offset) {
  const uint32_t at = static_cast<uint16_t>(base.offset + offset);
  uint16_t value;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0"
               : "=r"(value)
               : "r"(base.segment), "r"(at)
               : "memory");
  return value;
}

void FarWriteWord(FarPtr base, uint16_t offset, uint16_t value) {
  const uint32_t at = static_cast<uint16_t>(base.offset + offset);
  asm volatile("movw %w0, %%fs\n\tmovw %w2, %%fs:(%1)"
               :
               : "r"(base.segment), "r"(at), "r"(value)
               : "memory");
}

// Runs are copied and filled in pieces of at most 32 KB, each addressed from a segment whose
// offset is below 16, so no piece wraps around the end of its segment.
static constexpr uint32_t PieceBytes = 0x8000;

static void CopyPieceForward(uint32_t from, uint32_t to, uint16_t count) {
  uint16_t source = from & 15, destination = to & 15;
  asm volatile(
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "movw %w3, %%ds\n\t"
      "movw %w4, %%es\n\t"
      "rep movsb %%ds:(%%si), %%es:(%%di)\n\t"
      "popw %%es\n\t"
      "popw %%ds"
      : "+S"(source), "+D"(destination), "+c"(count)
      : "a"(static_cast<uint16_t>(from >> 4)), "d"(static_cast<uint16_t>(to >> 4))
      : "memory");
}

static void CopyPieceBackward(uint32_t from, uint32_t to, uint16_t count) {
  uint16_t source = static_cast<uint16_t>((from & 15) + count - 1);
  uint16_t destination = static_cast<uint16_t>((to & 15) + count - 1);
  asm volatile(
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "movw %w3, %%ds\n\t"
      "movw %w4, %%es\n\t"
      "std\n\t"
      "rep movsb %%ds:(%%si), %%es:(%%di)\n\t"
      "cld\n\t"
      "popw %%es\n\t"
      "popw %%ds"
      : "+S"(source), "+D"(destination), "+c"(count)
      : "a"(static_cast<uint16_t>(from >> 4)), "d"(static_cast<uint16_t>(to >> 4))
      : "memory");
}

// A destination that starts inside the source run is copied from the top down, so every byte is
// read before it is overwritten.
static void CopyLinear(uint32_t from, uint32_t to, uint32_t count) {
  if (to > from && to < from + count) {
    while (count > 0) {
      const uint32_t piece = count < PieceBytes ? count : PieceBytes;
      count -= piece;
      CopyPieceBackward(from + count, to + count, static_cast<uint16_t>(piece));
    }
    return;
  }
  while (count > 0) {
    const uint32_t piece = count < PieceBytes ? count : PieceBytes;
    CopyPieceForward(from, to, static_cast<uint16_t>(piece));
    from += piece;
    to += piece;
    count -= piece;
  }
}

void CopyToFar(const uint8_t* source, FarPtr destination, uint16_t count) {
  CopyLinear(
      LinearAddress(ProgramSegment(), static_cast<uint16_t>(reinterpret_cast<uintptr_t>(source))),
      LinearAddress(destination.segment, destination.offset), count);
}

void CopyFarToFar(FarPtr source, FarPtr destination, uint16_t count) {
  CopyLinear(LinearAddress(source.segment, source.offset),
             LinearAddress(destination.segment, destination.offset), count);
}

void FillFar(FarPtr destination, uint16_t count, uint8_t value) {
  uint32_t to = LinearAddress(destination.segment, destination.offset);
  uint32_t remaining = count;
  while (remaining > 0) {
    uint16_t piece = static_cast<uint16_t>(remaining < PieceBytes ? remaining : PieceBytes);
    remaining -= piece;
    uint16_t at = to & 15;
    const uint16_t segment = static_cast<uint16_t>(to >> 4);
    to += piece;
    asm volatile(
        "pushw %%es\n\t"
        "movw %w3, %%es\n\t"
        "rep stosb %%al, %%es:(%%di)\n\t"
        "popw %%es"
        : "+D"(at), "+c"(piece)
        : "a"(value), "d"(segment)
        : "memory");
  }
}
