// The bitmap font and the centred layout of a text page, drawn into PageBuffer.
#pragma once

#include <stdint.h>

void DrawGlyph(uint8_t code, uint16_t x, uint16_t y);
void DrawPage(uint8_t page);
