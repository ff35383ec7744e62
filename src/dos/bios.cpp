// The BIOS video service.
#include "pc/pc.h"

void BiosSetVideoMode(uint8_t mode) {
  // Some video BIOSes change registers they are not asked to (BP, SI, DI, the upper halves), so
  // every general register is kept around the call.
  asm volatile(
      "pushal\n\t"
      "int $0x10\n\t"
      "popal"
      :
      : "a"(static_cast<uint16_t>(mode))
      : "memory", "cc");
}
