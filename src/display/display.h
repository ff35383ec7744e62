// The display and the keyboard: video mode, colour table, retrace wait, the visible frame and the
// Escape poll.
#pragma once

#include <stdint.h>

#include "pc/pc.h"

// The visible frame: mode 0x13 display memory, 320 x 200 palette indices, row-major.
inline constexpr FarPtr Screen = {0x0000, 0xA000};
inline constexpr uint16_t FrameBytes = 64000;
inline constexpr uint16_t FrameWidth = 320;

void SetVideoMode(uint8_t mode);
void SetPaletteEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
void WaitRetrace();
bool EscapePressed();
