// I/O ports and the interrupt flag: the processor's own instructions.
#include "pc/pc.h"

uint8_t PortIn(uint16_t port) {
  uint8_t value;
  asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port) : "memory");
  return value;
}

void PortOut(uint16_t port, uint8_t value) {
  asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port) : "memory");
}

void DisableInterrupts() {
  asm volatile("cli" : : : "memory");
}

void EnableInterrupts() {
  asm volatile("sti" : : : "memory");
}
