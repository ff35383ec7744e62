#include "display/display.h"

// VGA ports.
static constexpr uint16_t DacWriteIndexPort = 0x3C8;
static constexpr uint16_t DacDataPort = 0x3C9;
static constexpr uint16_t InputStatusPort = 0x3DA;
static constexpr uint8_t VerticalRetraceBit = 0x08;
// Keyboard controller data port; Escape's make code.
static constexpr uint16_t KeyboardDataPort = 0x60;
static constexpr uint8_t EscapeMakeCode = 0x01;

void SetVideoMode(uint8_t mode) {
  BiosSetVideoMode(mode);
}

void SetPaletteEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  PortOut(DacWriteIndexPort, index);
  PortOut(DacDataPort, red);
  PortOut(DacDataPort, green);
  PortOut(DacDataPort, blue);
}

// Returns at the start of a vertical retrace; called during one, it first waits for its end, so
// two calls never return within the same retrace.
void WaitRetrace() {
  while (PortIn(InputStatusPort) & VerticalRetraceBit) {
  }
  while (!(PortIn(InputStatusPort) & VerticalRetraceBit)) {
  }
}

// The port holds the keyboard's latest scan code: true from Escape's press until the next key
// event (its release or any other key); the automatic repeat keeps it true while held.
bool EscapePressed() {
  return PortIn(KeyboardDataPort) == EscapeMakeCode;
}
